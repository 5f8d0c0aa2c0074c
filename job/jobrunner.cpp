// The job runner: checks the list, completes the destination, builds one
// archiver command line, calls the library, shows its output and carries out
// the after-actions.
#include "job/jobrunner.h"
#include "app/appstate.h"
#include "job/archivers.h"
#include "job/destination.h"
#include "job/explorer.h"
#include "job/jobpassword.h"
#include "lists/entries.h"
#include "lists/filelist.h"
#include "lists/historycombo.h"
#include "ui/passworddialog.h"
#include "ui/question.h"
#include "ui/resource.h"
#include "util/pathtext.h"
#include "workfile/workformat.h"
#include <string.h>
#include <wchar.h>

enum {
    kWildcardSize = 8,       // the filter edit's text: at most 7 bytes (or 7 units)
    kEditReadSize = 2 * kPathSize,   // an edit's text read whole before it is cut
    kOutputSize = 2024,      // what the library is told it may write
    // The result dialog turns every bare LF into CR LF in the same buffer:
    // at most one more byte per byte the library wrote, and a terminator.
    kOutputBlockSize = 2 * kOutputSize + 1,
    kHeadRoom = 284,         // the longest head and switches with the quoted destination
    // Three paths of 259 bytes, each up to three times as long in UTF-8.
    kFixedCommandSize = 3 * kMessageSize,
    kUtf8PathSize = 3 * kWidePathSize + 1,
    kNoOutputBeep = MB_ICONWARNING,
    kExplorerPause = 9,
};

// Fixed command texts; the first index is the library (0 LZH, 1 ZIP and 7z).
static const char* const kTestCommand[2] = { "t -n -gm \"%s\"", "t -hide \"%s\"" };
static const char* const kExtractCommand[2] = { "x -+ -a2 -jf0 \"%s\" \"%s\" %s", "x \"%s\" -o\"%s\" %s" };
static const char kToSelfExtracting[] = "s -gw1 -a1 \"%s\" \"%s\" -gr\"%s\"";
static const char kToLzh[] = "j \"%s\" \"%s\"";

static const char kAllFiles[] = "*";

static int LibraryOfFormat(uint32_t modeFlags) { return (modeFlags & kFormatMask) == 0 ? 0 : 1; }

// Refuses a destination that the archiver must never see: message
// IDS_DESTTOOLONG or IDS_DESTQUOTE with the "O K" button alone.
static void ShowRefusal(uint32_t messageId)
{
    ShowQuestion(MakeQuestion(messageId, QuestionIcon::Exclamation));
}

// An entry as the job sees it: its CP932 path, in which a name CP932 cannot
// hold is the short name, and its real path, which the UTF-8 command holds.
struct JobEntry {
    char path[kPathSize];
    wchar_t real[kWidePathSize];
    int length;      // of path; -1 unreadable or too long, kNoCp932Form
};

static void ReadJobEntry(int i, JobEntry* e)
{
    e->length = ReadEntryA(i, e->path);
    if (ReadEntryW(i, e->real) < 0) e->real[0] = 0;
}

// The entry's length as the list shows it in CP932 (for a name without a
// CP932 form, with "_" for what CP932 lacks); -1 when it cannot be read.
static int ShownLength(const JobEntry& e)
{
    if (e.length == kNoCp932Form) return e.real[0] ? (int)strlen(e.path) : -1;
    return e.length;
}

// True when the entry goes into a command of this encoding: more than three
// bytes (C:\ and shorter are no entries to archive), and a CP932 form
// unless the command is UTF-8.
static bool Usable(const JobEntry& e, bool utf8)
{
    return ShownLength(e) > 3 && (utf8 || e.length >= 0);
}

// A CP932 path or text in the command's encoding, into out (kUtf8PathSize
// bytes): unchanged for CP932; for UTF-8 with the long names of short-name
// components. Returns 0 when it has no such form.
static int EncodePath(const char* text, bool utf8, bool path, char* out)
{
    if (!utf8) {
        const size_t n = strlen(text);
        if (n >= kUtf8PathSize) return 0;
        memcpy(out, text, n + 1);
        return 1;
    }
    wchar_t wide[kWidePathSize];
    const int units = path ? RealPathOf(text, wide) : Cp932ToWide(text, -1, wide, kWidePathSize);
    return units >= 0 && WideToUtf8(wide, units, out, kUtf8PathSize) >= 0;
}

// The selection wildcard in both encodings. A wildcard CP932 holds is its
// first 7 bytes in CP932 (and their UTF-8 form); one CP932 lacks is its first
// 7 units, in UTF-8 only (cp932 is then empty).
struct Wildcard {
    char cp932[kWildcardSize];
    char utf8[kUtf8PathSize];
    wchar_t real[kWildcardSize];
    bool fits;
};

// Double quotes are left out, since the wildcard is put into quoted entries
// and would otherwise end them.
template <typename Char>
static void DropQuotes(Char* text)
{
    Char* to = text;
    for (const Char* from = text; *from; ++from)
        if (*from != '"') *to++ = *from;
    *to = 0;
}

// "*" for a start from the command line or an empty filter edit.
static void ReadWildcard(Wildcard* w)
{
    wchar_t typed[kEditReadSize];
    typed[0] = 0;
    if (!app.autoRun) GetWindowTextW(app.filterEdit, typed, kEditReadSize);
    char bytes[2 * kEditReadSize + 1];
    const int n = WideToCp932(typed, -1, bytes, sizeof bytes);
    w->fits = n >= 0;
    w->cp932[0] = 0;
    w->real[0] = 0;
    if (w->fits) {
        const size_t k = FitTextLength(bytes, (size_t)n, kWildcardSize - 1);
        memcpy(w->cp932, bytes, k);
        w->cp932[k] = 0;
        DropQuotes(w->cp932);
        if (!w->cp932[0]) CopyText(w->cp932, kAllFiles);
        if (Cp932ToWide(w->cp932, -1, w->real, kWildcardSize) < 0) w->real[0] = 0;
    } else {
        lstrcpynW(w->real, typed, kWildcardSize);
        DropQuotes(w->real);
        if (!w->real[0]) wcscpy(w->real, L"*");
    }
    if (WideToUtf8(w->real, -1, w->utf8, sizeof w->utf8) < 0) w->utf8[0] = 0;
}

// The bytes the wildcard takes in a command after a folder entry, terminator
// included, whichever encoding the command has.
static size_t WildcardBytes(const Wildcard& w)
{
    return (w.fits ? strlen(w.cp932) : strlen(w.utf8)) + 1;
}

// The bytes the entries take in the compression command, for each encoding.
struct CommandBudget {
    size_t cp932;
    size_t utf8;
    bool wildcardUsed;   // a folder entry takes the wildcard
};

// Selects the entries that cannot be archived (3 bytes or fewer, too long,
// missing, or holding a double quote, which no real file name has) and sums
// the bytes their part of the compression command needs in each encoding.
// An entry whose name CP932 cannot hold counts as there: whether it can be
// named to the library is known once the library is loaded.
static CommandBudget ValidateEntries(size_t wildcardBytes)
{
    const int32_t* options = app.settings.options;
    const bool lzh = (app.settings.modeFlags & kFormatMask) == 0;
    CommandBudget budget = { 0, 0, false };
    for (int i = 0; i < app.listCount; ++i) {
        JobEntry e;
        ReadJobEntry(i, &e);
        const DWORD attributes = ShownLength(e) > 3 ? GetFileAttributesW(e.real) : INVALID_FILE_ATTRIBUTES;
        if (attributes == INVALID_FILE_ATTRIBUTES || wcschr(e.real, L'"')) {
            SendMessageA(app.fileList, LB_SETSEL, TRUE, i);
            continue;
        }
        char bytes[kUtf8PathSize];
        const int n = WideToUtf8(e.real, -1, bytes, sizeof bytes);
        size_t extra = 3;
        if (options[StoreFolderInfo] && lzh) extra += 3;
        if (!options[StoreFolderInfo] && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
            extra += wildcardBytes;
            budget.wildcardUsed = true;
        }
        if (e.length >= 0) budget.cp932 += (size_t)e.length + extra;
        // A CP932 wildcard byte takes up to three bytes in UTF-8.
        if (n >= 0) budget.utf8 += (size_t)n + 3 * extra;
    }
    return budget;
}

// For a library that takes CP932 commands only: the entries with a name that
// CP932 cannot hold and no short name are selected and offered for removal,
// with a message that names the first of them. Returns 0 to stop the job.
static int RemoveEntriesWithoutCp932Form()
{
    SendMessageA(app.fileList, LB_SETSEL, FALSE, -1);
    wchar_t first[kWidePathSize];
    first[0] = 0;
    int found = 0;
    for (int i = 0; i < app.listCount; ++i) {
        char path[kPathSize];
        if (ReadEntryA(i, path) != kNoCp932Form) continue;
        if (!found++ && ReadEntryW(i, first) < 0) first[0] = 0;
        SendMessageA(app.fileList, LB_SETSEL, TRUE, i);
    }
    if (!found) return 1;
    const int answer = ShowQuestion(MakeQuestion(IDS_NOCP932FORM, QuestionIcon::Exclamation)
                                        .Answers(IDS_REMOVEMISSING, kHiddenButton, kTemplateText)
                                        .With(first));
    if (answer == 2 || answer == 3) return 0;
    RemoveEntries(Entries::Selected);
    return app.listCount != 0;
}

// Completes the destination into destPath and shows it in destEdit.
// A colon anywhere but right after a leading drive letter: Windows would take
// "C:\\out\\C:" as a stream name or refuse it, and a path pasted into the
// middle of another ("C:\\出力\\C:\\出力\\") would make a folder named "C:".
// A colon is never a trail byte in CP932, so a byte search is enough.
static const char* FindChar(const char* text, char c) { return strchr(text, c); }
static const wchar_t* FindChar(const wchar_t* text, wchar_t c) { return wcschr(text, c); }

template <typename Char>
static bool HasStrayColon(const Char* path)
{
    const Char* colon = FindChar(path, (Char)':');
    if (!colon) return false;
    const bool drive = colon == path + 1 && ((path[0] | 0x20) >= 'a' && (path[0] | 0x20) <= 'z');
    return !drive || FindChar(colon + 1, (Char)':') != nullptr;
}
// A typed destination with a character CP932 lacks: completed in destReal by
// the same rules, and shown by its real text. destPath gets its CP932 form
// (short names) where it has one, for a library that takes CP932 commands.
static int CompleteRealDestination(bool destinationOnly)
{
    if (HasStrayColon(app.destReal)) { ShowRefusal(IDS_DESTCOLON); return 0; }
    if (!CheckRealDriveReady(app.destReal)) return 0;
    if (!AdjustRealDestination()) { ShowRefusal(IDS_DESTTOOLONG); return 0; }
    if (wcschr(app.destReal, L'"')) { ShowRefusal(IDS_DESTQUOTE); return 0; }
    if (HasStrayColon(app.destReal)) { ShowRefusal(IDS_DESTCOLON); return 0; }
    if ((app.settings.modeFlags & kModeExtract) && !EndsWithSeparator(app.destReal)
        && wcslen(app.destReal) >= kPathLimit) {
        ShowRefusal(IDS_DESTTOOLONG);
        return 0;
    }
    if (!destinationOnly && !CreateRealDestinationFolders(1)) return 0;
    SetWindowTextW(app.destEdit, app.destReal);
    app.programDestination[0] = 0;
    if (Cp932PathOf(app.destReal, app.destPath) < 0) app.destPath[0] = 0;
    return 1;
}

// Returns 0 when the job cannot go on (the reason has been shown).
static int CompleteDestination(bool destinationOnly)
{
    // The edit holds the real text. A text CP932 holds is completed as its
    // CP932 bytes, exactly as an ANSI edit gave them (cut to 259 bytes).
    wchar_t shown[kEditReadSize];
    shown[0] = 0;
    GetWindowTextW(app.destEdit, shown, kEditReadSize);
    char bytes[2 * kEditReadSize + 1];
    const int n = WideToCp932(shown, -1, bytes, sizeof bytes);
    app.destPath[0] = 0;
    if (n < 0) {
        lstrcpynW(app.destReal, shown, kPathSize);
        return CompleteRealDestination(destinationOnly);
    }
    const size_t kept = FitTextLength(bytes, (size_t)n, kPathLimit);
    memcpy(app.destPath, bytes, kept);
    app.destPath[kept] = 0;
    const bool typed = app.destPath[0] != 0;
    // Before the drive check, which would name "ou\\" as the drive of "out:x".
    if (HasStrayColon(app.destPath)) { ShowRefusal(IDS_DESTCOLON); return 0; }
    if (!typed) {
        if (!MakeDefaultDestination()) { ShowRefusal(IDS_DESTTOOLONG); return 0; }
    } else {
        if (!CheckDriveReady(app.destPath)) return 0;
        if (!AdjustDestination()) { ShowRefusal(IDS_DESTTOOLONG); return 0; }
    }
    if (strchr(app.destPath, '"')) { ShowRefusal(IDS_DESTQUOTE); return 0; }
    if (HasStrayColon(app.destPath)) { ShowRefusal(IDS_DESTCOLON); return 0; }
    // An extraction folder gets a trailing backslash in its command.
    if ((app.settings.modeFlags & kModeExtract) && !EndsWithSeparator(app.destPath)
        && strlen(app.destPath) >= kPathLimit) {
        ShowRefusal(IDS_DESTTOOLONG);
        return 0;
    }
    if (!destinationOnly && !CreateDestinationFolders(1)) return 0;
    SetWindowTextA(app.destEdit, app.destPath);
    if (typed) app.programDestination[0] = 0;
    else CopyText(app.programDestination, app.destPath);
    // Its real form, for a command in UTF-8: the long names of short-name components.
    if (RealPathOf(app.destPath, app.destReal) < 0) app.destReal[0] = 0;
    return 1;
}

// The completed destination in the command's encoding, into out
// (kUtf8PathSize bytes); 0 when it has no such form.
static int DestinationText(const wchar_t* real, const char* cp932, bool utf8, char* out)
{
    if (utf8) return WideToUtf8(real, -1, out, kUtf8PathSize) >= 0;
    const size_t n = strlen(cp932);
    if (!n || n >= kUtf8PathSize) return 0;
    memcpy(out, cp932, n + 1);
    return 1;
}

// Asks before an existing archive is replaced. Returns 0 to stop the job.
// `replace` becomes 1 when the old file is to be deleted: the caller does
// that only once nothing can stop the job any more, so that a refusal after
// the question leaves the old archive where it was.
static int ConfirmExistingDestination(int* replace)
{
    *replace = 0;
    if (app.settings.modeFlags & kModeExtract) return 1;
    if (GetFileAttributesW(app.destReal) == INVALID_FILE_ATTRIBUTES) return 1;
    if (app.rightClickLevel) {
        *replace = 1;
        return 1;
    }
    const int answer = ShowQuestion(MakeQuestion(IDS_DESTEXISTS, QuestionIcon::Question)
                                        .Answers(IDS_UPDATE, IDS_OVERWRITE, kTemplateText)
                                        .With(app.destReal));
    if (answer == 2 || answer == 3) return 0;
    if (answer == 1) {
        *replace = 1;
    } else {
        // The archive is updated as an ordinary compression, and the action
        // stays at compress: the action button says so from now on.
        app.settings.modeFlags &= kFormatMask;
        RefreshLabels();
    }
    return 1;
}

// ---- The password ---------------------------------------------------------------------

// With 「パスワードを付ける」 set, a job that cannot carry a password says so
// and stops: LZH has no encryption, and the stub of a self-extracting
// program has no room for AES. An extraction is not concerned (the library
// asks when an archive needs a password). Returns 1 when the job stops.
static int RefusePassword()
{
    const uint32_t mode = app.settings.modeFlags;
    if (!app.addPassword || (mode & kModeExtract)) return 0;
    const uint32_t messageId = (mode & kModeSelfExtract) ? IDS_PW_NOSFX : (mode & kFormatMask) == 0 ? IDS_PW_NOLZH : 0;
    if (!messageId) return 0;
    ShowRefusal(messageId);
    return 1;
}

// The password of a compression into ZIP or 7z with 「パスワードを付ける」
// set, from the dialog, with its switches for a command in UTF-8 or in the
// ANSI code page; every other job has none. Returns 0 when the user cancelled.
static int AskJobPassword(JobPassword* password, bool utf8)
{
    const uint32_t mode = app.settings.modeFlags;
    const int format = (int)(mode & kFormatMask);
    if (!app.addPassword || (mode & (kModeExtract | kModeSelfExtract)) || format == 0) return 1;
    return AskPassword(password, format, utf8) && FormPasswordSwitches(password, format, utf8);
}

// ---- The compression command ------------------------------------------------------

// Appends texts to a block of fixed size; once something does not fit, the
// command is marked as failed and nothing more is written.
struct CommandText {
    char* at;
    char* end;     // the last byte, kept for the terminator
    bool failed;
};

static void Append(CommandText* c, const char* text, size_t n)
{
    if (c->failed || n > (size_t)(c->end - c->at)) { c->failed = true; return; }
    memcpy(c->at, text, n);
    c->at += n;
    *c->at = 0;
}

static void Append(CommandText* c, const char* text) { Append(c, text, strlen(text)); }

// The password's switches after the others, for ZIP and 7z; nothing without a password.
static void AppendPasswordSwitches(CommandText* c, const JobPassword& password)
{
    Append(c, password.switches, password.switchesLength);
}

// A part of a real path, in UTF-8.
static void AppendReal(CommandText* c, const wchar_t* text, size_t units)
{
    char bytes[kUtf8PathSize];
    const int n = units ? WideToUtf8(text, (int)units, bytes, sizeof bytes) : 0;
    if (n < 0) { c->failed = true; return; }
    Append(c, bytes, (size_t)n);
}

// Writes the head, the switches, the quoted destination and every entry:
// in CP932 with short names where CP932 lacks a name, or in UTF-8 with the
// real names.
static void WriteCompression(CommandText* c, const Wildcard& wildcard, bool utf8, const JobPassword& password)
{
    const int32_t* options = app.settings.options;
    const uint32_t mode = app.settings.modeFlags;
    const int format = (int)(mode & kFormatMask);
    const bool storeFolders = options[StoreFolderInfo] != 0;
    if (format == 0) {
        Append(c, storeFolders ? "u -+ -d1" : "u -+ -a1");
        if (!storeFolders && options[SearchSubfolders]) Append(c, " -r1");
        if (options[HighCompression]) Append(c, " -jm3");
        if (mode & kModeSelfExtract) Append(c, " -gw2");
    } else {
        Append(c, (mode & kModeSelfExtract) ? "u -sfx" : format == 1 ? "u -tzip" : "u -t7z");
        if (storeFolders) Append(c, " -r");
        else if (options[SearchSubfolders]) Append(c, " -r0");
        if (options[HighCompression]) Append(c, " -mx=7");
        AppendPasswordSwitches(c, password);
    }
    char destination[kUtf8PathSize];
    const char* pattern = utf8 ? wildcard.utf8 : wildcard.cp932;
    if (!DestinationText(app.destReal, app.destPath, utf8, destination)) {
        c->failed = true;
        return;
    }
    Append(c, " \"");
    Append(c, destination);
    Append(c, "\"");

    for (int i = 0; i < app.listCount; ++i) {
        JobEntry e;
        ReadJobEntry(i, &e);
        if (!Usable(e, utf8)) continue;
        char* entry = e.path;
        Append(c, " \"");
        if (storeFolders && format == 0) {
            // The folder part and the name as two texts: the archive keeps
            // the folders below the entry, not the entry's own path.
            if (utf8) {
                const wchar_t* slash = wcsrchr(e.real, L'\\');
                const size_t k = slash ? (size_t)(slash + 1 - e.real) : 0;
                AppendReal(c, e.real, k);
                Append(c, "\" \"");
                AppendReal(c, e.real + k, wcslen(e.real + k));
            } else {
                char* name = FindLastSeparator(entry, kSepNoCut | '\\');
                Append(c, entry, (size_t)(name - entry));
                Append(c, "\" \"");
                Append(c, name);
            }
        } else {
            if (utf8) AppendReal(c, e.real, wcslen(e.real));
            else Append(c, entry);
            const DWORD attributes = GetFileAttributesW(e.real);
            if (!storeFolders && attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
                const size_t units = wcslen(e.real);
                if (!units || e.real[units - 1] != L'\\') Append(c, "\\");
                Append(c, pattern);
            }
        }
        Append(c, "\"");
    }
}

// ---- Output -------------------------------------------------------------------------

// Hands a copy of the whole output text to the clipboard: CF_TEXT for a
// CP932 output, CF_UNICODETEXT for a UTF-8 one.
static void CopyOutputToClipboard(const char* text, bool utf8)
{
    const size_t length = strlen(text);
    const size_t units = utf8 ? (size_t)MultiByteToWideChar(CP_UTF8, 0, text, (int)length + 1, nullptr, 0) : 0;
    if (utf8 && units == 0) return;
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, utf8 ? units * sizeof(wchar_t) : length + 1);
    if (!block) return;
    char* to = (char*)GlobalLock(block);
    if (!to) { GlobalFree(block); return; }
    if (utf8) MultiByteToWideChar(CP_UTF8, 0, text, (int)length + 1, (wchar_t*)to, (int)units);
    else memcpy(to, text, length + 1);
    GlobalUnlock(block);
    const UINT format = utf8 ? CF_UNICODETEXT : CF_TEXT;
    if (!OpenClipboard(app.mainWindow)) { GlobalFree(block); return; }
    if (IsClipboardFormatAvailable(format)) EmptyClipboard();
    if (!SetClipboardData(format, block)) GlobalFree(block);
    CloseClipboard();
}

// Shows the output from its first byte that is not a line break or another
// control byte, under a warning and a heading when the library reported a
// failure; copies it when the dialog's copy button was chosen. A UTF-8
// output (from a library with the UTF-8 entry) is shown by a Unicode dialog,
// so that its edit control shows the real names.
static void ShowOutput(char* output, bool failed, bool utf8)
{
    char* text = output;
    while (*text >= 1 && *text <= 13) ++text;
    const int dialog = failed ? IDD_RESULTFAILED : IDD_RESULT;
    INT_PTR answer;
    if (!utf8) {
        answer = DialogBoxParamA(app.hInstance, MAKEINTRESOURCEA(dialog), app.mainWindow, QuestionDialogProc,
                                 (LPARAM)text);
    } else {
        ExpandLineBreaks(text);
        const int units = MultiByteToWideChar(CP_UTF8, 0, text, -1, nullptr, 0);
        wchar_t* wide = units > 0 ? (wchar_t*)GlobalAlloc(GMEM_FIXED, (SIZE_T)units * sizeof(wchar_t)) : nullptr;
        if (!wide) return;
        MultiByteToWideChar(CP_UTF8, 0, text, -1, wide, units);
        answer = DialogBoxParamW(app.hInstance, MAKEINTRESOURCEW(dialog), app.mainWindow, QuestionDialogProc,
                                 (LPARAM)wide);
        GlobalFree(wide);
    }
    if (answer == 1) CopyOutputToClipboard(output, utf8);
}

// Formats a fixed command: each %s of the format takes the next text.
static void FormatCommand(char* out, const char* format, const char* const* texts, int count)
{
    char* at = out;
    char* end = out + kFixedCommandSize - 1;
    int next = 0;
    for (const char* p = format; *p && at < end; ++p) {
        if (p[0] == '%' && p[1] == 's' && next < count) {
            for (const char* t = texts[next++]; *t && at < end; ++t) *at++ = *t;
            ++p;
        } else {
            *at++ = *p;
        }
    }
    *at = 0;
}

// Runs one command of the library. Its progress window runs this thread's
// messages meanwhile: a close asked for then (the close box, Alt+F4, a
// posted WM_CLOSE) waits until the library has returned.
static int CallLibrary(ArchiverCommandProc command, const char* text, char* output, DWORD outputSize)
{
    app.libraryCallActive = 1;
    const int result = command(app.mainWindow, text, output, outputSize);
    app.libraryCallActive = 0;
    if (app.closeAfterCall) {
        app.closeAfterCall = 0;
        PostMessageA(app.mainWindow, WM_CLOSE, 0, 0);
    }
    return result;
}

// ---- RunJob -------------------------------------------------------------------------

// The job, or with destinationOnly only the checks of the entries and the
// completed destination.
static int Job(bool destinationOnly)
{
    app.openFolderAtExit = 0;
    if (app.listCount == 0) return 0;
    if (!destinationOnly && RefusePassword()) return 0;
    SendMessageA(app.fileList, LB_SETSEL, FALSE, -1);

    Wildcard wildcard;
    ReadWildcard(&wildcard);
    const CommandBudget budget = ValidateEntries(WildcardBytes(wildcard));

    const LRESULT missing = SendMessageA(app.fileList, LB_GETSELCOUNT, 0, 0);
    if (missing > 0) {
        const int answer = ShowQuestion(MakeQuestion(IDS_MISSING, QuestionIcon::Exclamation)
                                            .Answers(IDS_REMOVEMISSING, kHiddenButton, kTemplateText)
                                            .With((unsigned)missing));
        if (answer == 2 || answer == 3) return 0;
        RemoveEntries(Entries::Selected);
        if (app.listCount == 0) return 0;
    }

    if (!CompleteDestination(destinationOnly)) return 0;
    if (destinationOnly) return 0;

    const int library = LibraryOfFormat(app.settings.modeFlags);
    ArchiverCommandProc command = PrepareArchiver(library);
    if (!command) return 0;
    // Our own libraries take the command in UTF-8, with the real names;
    // any other gets CP932, and the entries CP932 cannot name are offered
    // for removal.
    ArchiverCommandProc utf8Command = Utf8CommandOf(library);
    const bool utf8 = utf8Command != nullptr;
    if (utf8) command = utf8Command;
    else if (!RemoveEntriesWithoutCp932Form()) return 0;
    // A library that takes CP932 commands gets the destination by its short
    // names, and a wildcard only as CP932 has it; without such forms the job
    // does not run, and the message names the text.
    const bool extract = (app.settings.modeFlags & kModeExtract) != 0;
    if (!utf8 && !app.destPath[0]) {
        ShowQuestion(MakeQuestion(IDS_DESTNOCP932, QuestionIcon::Exclamation).With(app.destReal));
        return 0;
    }
    if (!utf8 && !wildcard.fits && (extract || budget.wildcardUsed)) {
        ShowQuestion(MakeQuestion(IDS_WILDNOCP932, QuestionIcon::Exclamation).With(wildcard.real));
        return 0;
    }
    int replace = 0;
    if (!ConfirmExistingDestination(&replace)) return 0;
    // The password is wiped when it goes out of scope, on every way out. It
    // is asked only for the compression command, once the single archive's
    // test has shown that the job runs at all.
    JobPassword password;

    // The main command always gets an output buffer, so that a job the
    // library failed can say why. A job that succeeded shows its output
    // when ShowWorkMessages and the right-button level differ.
    const bool outputWanted = app.settings.options[ShowWorkMessages] != app.rightClickLevel;
    char* output = (char*)GlobalAlloc(GMEM_FIXED | GMEM_ZEROINIT, kOutputBlockSize);

    // The archive that a test, a conversion or an extraction works on.
    JobEntry last;
    ReadJobEntry(app.listCount - 1, &last);
    char* source = last.path;
    char sourceText[kUtf8PathSize];
    if (utf8) WideToUtf8(last.real, -1, sourceText, sizeof sourceText);
    else CopyText(sourceText, source);
    char destText[kUtf8PathSize];
    char wildcardText[kUtf8PathSize];

    char fixed[kFixedCommandSize];
    char* text = nullptr;      // the command sent
    char* block = nullptr;     // the compression command's block
    const uint32_t mode = app.settings.modeFlags;
    if (mode & kModeExtract) {
        NormalizeTrailingSeparator(app.destPath, 0);
        NormalizeTrailingSeparator(app.destReal, 0);
        CopyText(wildcardText, utf8 ? wildcard.utf8 : wildcard.cp932);
        if (!DestinationText(app.destReal, app.destPath, utf8, destText)) {
            if (output) GlobalFree(output);
            return 0;
        }
        const char* texts[3] = { sourceText, destText, wildcardText };
        FormatCommand(fixed, kExtractCommand[library], texts, 3);
        text = fixed;
    } else if (app.listCount == 1) {
        const uint32_t tag = GetExtensionTag(source, 0);
        int k = kFormatCount - 1;
        while (k >= 0 && kFormats[k].tag != tag) --k;
        if (k >= 0) {
            const char* tested[1] = { sourceText };
            FormatCommand(fixed, kTestCommand[library], tested, 1);
            if (CallLibrary(command, fixed, nullptr, 0) == 0) {
                if (k == 0 && mode == kModeSelfExtract) {
                    // The destination's folder and, from the same place, its name.
                    char folder[kPathSize];
                    CopyText(folder, app.destPath);
                    char* name = FindLastSeparator(folder, kSepCutAfter | '\\');
                    wchar_t realFolder[kPathSize + 1];
                    wcscpy(realFolder, app.destReal);
                    wchar_t* realName = FindLastSeparator(realFolder, kSepCutAfter | '\\');
                    char nameText[kUtf8PathSize];
                    const bool named = utf8 ? WideToUtf8(app.destReal + (realName - realFolder), -1, nameText,
                                                         sizeof nameText) >= 0
                                            : EncodePath(app.destPath + (name - folder), false, false, nameText);
                    if (DestinationText(realFolder, folder, utf8, destText) && named) {
                        const char* texts[3] = { sourceText, destText, nameText };
                        FormatCommand(fixed, kToSelfExtracting, texts, 3);
                        text = fixed;
                    }
                } else if (k == kFormatExe && mode == 0) {
                    if (DestinationText(app.destReal, app.destPath, utf8, destText)) {
                        const char* texts[2] = { destText, sourceText };
                        FormatCommand(fixed, kToLzh, texts, 2);
                        text = fixed;
                    }
                } else {
                    if (output) GlobalFree(output);
                    ShowQuestion(MakeQuestion(IDS_CANNOTCOMBINE, QuestionIcon::Exclamation));
                    return 0;
                }
            }
        }
    }
    size_t size = 0;
    if (!text) {
        if (!AskJobPassword(&password, utf8)) {
            if (output) GlobalFree(output);
            return 0;
        }
        // The head and the quoted destination: up to three times as long in UTF-8.
        const size_t head = utf8 ? 3 * kHeadRoom : kHeadRoom;
        size = (utf8 ? budget.utf8 : budget.cp932) + head + password.switchesLength + 1;
        block = (char*)GlobalAlloc(GMEM_FIXED, size);
        if (!block) {
            if (output) GlobalFree(output);
            return 0;
        }
        CommandText c = { block, block + size - 1, false };
        block[0] = 0;
        WriteCompression(&c, wildcard, utf8, password);
        if (c.failed) {
            // The entries changed since they were counted (an entry became a folder).
            SecureZeroMemory(block, size);
            GlobalFree(block);
            if (output) GlobalFree(output);
            return 0;
        }
        text = block;
    }

    // Nothing can stop the job from here on: the old archive goes now.
    if (replace) DeleteFileW(app.destReal);
    const int result = CallLibrary(command, text, output, kOutputSize);
    if (block) {
        // The command text held the password.
        SecureZeroMemory(block, size);
        GlobalFree(block);
    }
    MaskPasswordInOutput(output, password);
    password.Wipe();

    if (output) {
        if (result != 0 || outputWanted) ShowOutput(output, result != 0, utf8);
        GlobalFree(output);
    }

    if (GetFileAttributesW(app.destReal) == INVALID_FILE_ATTRIBUTES) {
        MessageBeep(kNoOutputBeep);
    } else {
        // A new destination by a name CP932 lacks has its short name now.
        if (!app.destPath[0] && Cp932PathOf(app.destReal, app.destPath) < 0) app.destPath[0] = 0;
        const int32_t* options = app.settings.options;
        if (((app.rightClickLevel >> 1) & 1) != options[OpenFolderAfter]) {
            if (options[ExitAfterOneRun]) {
                app.openFolderAtExit = 1;
            } else {
                OpenRealInExplorer(app.destReal, app.destPath);
                Sleep(kExplorerPause);
            }
        }
        if (options[InsertAfterRun]) AddEditToHistory(0);
    }

    if (app.settings.options[ExitAfterOneRun]) DestroyWindow(app.mainWindow);
    return 1;
}

int RunJob() { return Job(false); }

int PrepareJob() { return Job(true); }
