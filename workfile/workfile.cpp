// Work files and the state file: reading and writing the settings, both
// histories with their edit texts and the file list. The byte layout and the
// section reader are in workformat.cpp; this file does the files and windows.
#include "workfile/workfile.h"
#include "ui/mainwindow.h"
#include "workfile/workformat.h"
#include "app/appstate.h"
#include "lists/entries.h"
#include "lists/filelist.h"
#include "ui/question.h"
#include "ui/resource.h"
#include "util/pathtext.h"
#include "util/widepath.h"
#include <shlobj.h>
#include <string.h>
#include <wchar.h>

static const char kStateName[] = "Quorbel";
static const char kTitleBase[] = "  Quorbel";

// For tests: writes fail once this many bytes have been written (0: no limit).
static uint32_t writeLimit;
// For tests: no temporary file can be made beside a work file.
static int temporariesRefused;

void LimitWorkFileWrites(uint32_t bytes) { writeLimit = bytes; }
void RefuseWorkFileTemporaries(int refuse) { temporariesRefused = refuse; }

// ---- First start ------------------------------------------------------------------

int ChooseFirstOutputFolder(const wchar_t* desktop, char* folder)
{
    strcpy(folder, "C:\\");
    if (!desktop || !desktop[0]) return 0;
    // No best fit: a desktop whose name CP932 lacks must not turn into a
    // look-alike path of another folder.
    char ansi[kPathSize];
    BOOL lossy = FALSE;
    int n = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, desktop, -1, ansi, kPathSize, nullptr, &lossy);
    if (n <= 1 || lossy) return 0;
    size_t length = strlen(ansi);
    if (!EndsWithSeparator(ansi)) {
        if (length + 1 > kPathLimit) return 0;
        ansi[length++] = '\\';
        ansi[length] = 0;
    }
    if (length > kPathLimit) return 0;
    memcpy(folder, ansi, length + 1);
    return 1;
}

// A standard user on Vista and later may not create files in C:\, so the
// first job of a new user goes to the desktop instead.
static void SetFirstOutputFolder()
{
    wchar_t desktop[MAX_PATH];
    bool found = SUCCEEDED(SHGetFolderPathW(nullptr, CSIDL_DESKTOPDIRECTORY, nullptr, SHGFP_TYPE_CURRENT, desktop));
    ChooseFirstOutputFolder(found ? desktop : nullptr, app.settings.outputFolder);
}

// ---- Writing ------------------------------------------------------------------

// Buffered writes into the temporary file; the first failure stops all
// further writes and is remembered.
struct FileWriter {
    HANDLE file;
    uint32_t written;
    int failed;
    DWORD used;
    char buffer[16384];
};

static void Flush(FileWriter* w)
{
    if (w->failed || !w->used) { w->used = 0; return; }
    DWORD n = w->used;
    if (writeLimit && w->written + n > writeLimit) {
        n = writeLimit > w->written ? writeLimit - w->written : 0;
        w->failed = 1;
    }
    DWORD done = 0;
    if (n && (!WriteFile(w->file, w->buffer, n, &done, nullptr) || done != n)) w->failed = 1;
    w->written += done;
    w->used = 0;
}

static void Put(FileWriter* w, const void* data, size_t n)
{
    const char* p = (const char*)data;
    while (n && !w->failed) {
        DWORD room = (DWORD)sizeof w->buffer - w->used;
        DWORD k = n < room ? (DWORD)n : room;
        memcpy(w->buffer + w->used, p, k);
        w->used += k;
        p += k;
        n -= k;
        if (w->used == sizeof w->buffer) Flush(w);
    }
}

// Writes item `index` of a list box or combo with its zero byte. Returns 0
// when there is no such item. Empty items are written unless skipEmpty.
static int PutItem(FileWriter* w, HWND control, UINT lengthMessage, UINT textMessage, int index, int skipEmpty)
{
    LRESULT length = SendMessageA(control, lengthMessage, (WPARAM)index, 0);
    if (length < 0) return 0;
    if (length == 0 && skipEmpty) return 1;
    char small[kPathSize];
    char* text = small;
    HGLOBAL large = nullptr;
    if (length >= kPathSize) {
        // Items are kept to 259 bytes by everything that adds them; a longer
        // one is still written whole.
        large = GlobalAlloc(GMEM_FIXED, (SIZE_T)length + 1);
        if (!large) { w->failed = 1; return 0; }
        text = (char*)large;
    }
    text[0] = 0;
    LRESULT got = SendMessageA(control, textMessage, (WPARAM)index, (LPARAM)text);
    if (got < 0) got = 0;
    if (got > length) got = length;
    text[got] = 0;
    if (!(got == 0 && skipEmpty)) Put(w, text, (size_t)got + 1);
    if (large) GlobalFree(large);
    return 1;
}

// Opens a new temporary file in the folder of `target`; its name goes to temp
// (kWidePathSize units).
static HANDLE CreateTemporaryBeside(const wchar_t* target, wchar_t* temp)
{
    wchar_t folder[kWidePathSize];
    const wchar_t* slash = wcsrchr(target, L'\\');
    const size_t n = slash ? (size_t)(slash + 1 - target) : 0;
    memcpy(folder, target, n * sizeof(wchar_t));
    folder[n] = 0;
    temp[0] = 0;
    if (temporariesRefused) {
        SetLastError(ERROR_ACCESS_DENIED);
        return INVALID_HANDLE_VALUE;
    }
    if (n + 12 > kPathLimit) return INVALID_HANDLE_VALUE;
    DWORD seed = GetTickCount() ^ (GetCurrentProcessId() << 16);
    for (int attempt = 0; attempt < 32; ++attempt) {
        wsprintfW(temp, L"%s~qb%04X.tmp", folder, (unsigned)((seed + (DWORD)attempt * 40503u) & 0xFFFF));
        HANDLE file = CreateFileW(temp, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE) return file;
        if (GetLastError() != ERROR_FILE_EXISTS && GetLastError() != ERROR_ALREADY_EXISTS) break;
    }
    temp[0] = 0;
    return INVALID_HANDLE_VALUE;
}

// The list entries the last write could not keep: names CP932 cannot hold
// that have no short name either. The first is named in a message.
static int entriesNotKept;
static wchar_t firstNotKept[kWidePathSize];

// Writes every non-empty list entry with its zero byte: its CP932 path, in
// which a name CP932 cannot hold is the short name. An entry without such a
// form is left out and counted, never written as a look-alike.
static void PutListEntries(FileWriter* w)
{
    const int count = (int)SendMessageA(app.fileList, LB_GETCOUNT, 0, 0);
    for (int i = 0; i < count; ++i) {
        wchar_t real[kWidePathSize];
        if (ReadEntryW(i, real) <= 0) continue;
        char bytes[2 * kWidePathSize + 1];
        int n = WideToCp932(real, -1, bytes, sizeof bytes);
        if (n < 0) n = Cp932PathOf(real, bytes);
        if (n < 0) {
            if (!entriesNotKept++) wcscpy(firstNotKept, real);
            continue;
        }
        Put(w, bytes, (size_t)n + 1);
    }
}

// The CP932 text of a destination (c 0) or wildcard (c 1) of the histories:
// the text itself where CP932 holds it, else for a destination its CP932
// path (short names), which reading turns back into the real one. A text
// without such a form is counted as not kept and gives -1.
static int HistoryBytes(int c, const wchar_t* real, char* bytes, int size)
{
    int n = WideToCp932(real, -1, bytes, size);
    if (n < 0 && c == 0) n = Cp932PathOf(real, bytes);
    if (n < 0) {
        bytes[0] = 0;
        if (!entriesNotKept++) lstrcpynW(firstNotKept, real, kWidePathSize);
    }
    return n;
}

// A history's edit text (written even when empty, so an edit text that
// cannot be kept is written empty) and every entry (one that cannot be kept
// is left out), each with its zero byte.
static void PutHistory(FileWriter* w, int c)
{
    wchar_t real[kPathSize];
    char bytes[2 * kPathSize + 1];
    real[0] = 0;
    GetWindowTextW(app.comboEdit[c], real, kPathSize);
    int n = HistoryBytes(c, real, bytes, sizeof bytes);
    // Cut to 259 bytes, as the edit's CP932 text always was.
    if (n > kPathLimit) {
        n = (int)FitTextLength(bytes, (size_t)n, kPathLimit);
        bytes[n] = 0;
    }
    Put(w, bytes, n < 0 ? 1 : (size_t)n + 1);
    for (int i = 0;; ++i) {
        const LRESULT length = SendMessageW(app.combo[c], CB_GETLBTEXTLEN, (WPARAM)i, 0);
        if (length < 0) break;
        if (length >= kPathSize) {
            // Longer than anything that adds entries makes: written as the
            // system converts it, as before.
            PutItem(w, app.combo[c], CB_GETLBTEXTLEN, CB_GETLBTEXT, i, 0);
            continue;
        }
        real[0] = 0;
        SendMessageW(app.combo[c], CB_GETLBTEXT, (WPARAM)i, (LPARAM)real);
        n = HistoryBytes(c, real, bytes, sizeof bytes);
        if (n >= 0) Put(w, bytes, (size_t)n + 1);
    }
}

// Writes the whole work file: the magic, the settings block and the three sections.
static void PutWorkFile(FileWriter* w)
{
    Put(w, kWorkMagic, kWorkMagicSize);
    Put(w, &app.settings, sizeof app.settings);
    Put(w, kWorkStartMarker, kWorkMarkerSize);
    for (int c = 0; c < 2; ++c) {
        PutHistory(w, c);
        Put(w, kWorkEndMarker, kWorkMarkerSize);
    }
    PutListEntries(w);
    Put(w, kWorkEndMarker, kWorkMarkerSize);
    char more[kWorkMoreSizeLimit];
    Put(w, more, FormMoreSettings(app.addPassword ? (uint32_t)kMoreAddPassword : 0u, more));
    Flush(w);
    if (!w->failed && (!SetEndOfFile(w->file) || !FlushFileBuffers(w->file))) w->failed = 1;
}

// Writes into an open file from its start and cuts it there. Returns 1 when
// the whole file was written.
static int WriteInto(HANDLE file)
{
    static FileWriter w;
    w.file = file;
    w.written = 0;
    w.failed = 0;
    w.used = 0;
    PutWorkFile(&w);
    CloseHandle(file);
    return !w.failed;
}

// Writes into the existing file itself, as a file is written whose folder
// does not allow creating one beside it.
static int WriteInPlace(const wchar_t* path)
{
    HANDLE file = CreateFileW(path, GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return 0;
    return WriteInto(file);
}

// The number of names of an existing file (its hard links): 0 when there is no such file.
static DWORD LinksOf(const wchar_t* path)
{
    HANDLE file = CreateFileW(path, FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return 0;
    BY_HANDLE_FILE_INFORMATION info;
    DWORD links = GetFileInformationByHandle(file, &info) ? info.nNumberOfLinks : 1;
    CloseHandle(file);
    return links ? links : 1;
}

// Puts the complete temporary file in the place of the existing one.
// ReplaceFileW keeps the replaced file's attributes, security and creation
// time; Wine's moves the new file into place without the attributes, so they
// are put back when they differ. Where it fails, a plain replacing move still
// saves the data.
static int ReplaceWithTemporary(const wchar_t* path, const wchar_t* temp)
{
    const DWORD attributes = GetFileAttributesW(path);
    if (ReplaceFileW(path, temp, nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr)) {
        if (GetFileAttributesW(path) != attributes) SetFileAttributesW(path, attributes);
        return 1;
    }
    return MoveFileExW(temp, path, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) ? 1 : 0;
}

// Writes the whole work file into a temporary file beside the target and
// puts it in the target's place only when it is complete, so that a failed
// write (a full disk) leaves the former file as it was. Two kinds of existing
// file are written in place instead: one with more than one name (a new file
// would take this name away from the others), and one whose folder allows no
// new file. Returns 1 when the file was written.
static int WriteWorkFile(const wchar_t* path)
{
    const DWORD links = LinksOf(path);
    if (links > 1) return WriteInPlace(path);
    wchar_t temp[kWidePathSize];
    HANDLE file = CreateTemporaryBeside(path, temp);
    if (file == INVALID_HANDLE_VALUE) return links ? WriteInPlace(path) : 0;
    if (WriteInto(file)) {
        if (links ? ReplaceWithTemporary(path, temp)
                  : MoveFileExW(temp, path, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
            return 1;
    }
    DeleteFileW(temp);
    return 0;
}

// ---- Reading ------------------------------------------------------------------

static void ShowNotWorkFile(const wchar_t* path)
{
    ShowQuestion(MakeQuestion(IDS_NOTWORKFILE, QuestionIcon::Exclamation).With(path));
}

// Copies a string of a section into a 260-byte buffer, cut to 259 bytes.
static const char* EntryText(char* buffer, const char* text, size_t length)
{
    size_t n = FitTextLength(text, length, kWorkEntryLimit);
    memcpy(buffer, text, n);
    buffer[n] = 0;
    return buffer;
}

// Applies the three sections of the data block to the edits, histories and list.
static void ApplySections(const char* data, size_t size, uint32_t flags)
{
    SectionCursor cursor;
    StartSections(&cursor, data, size);
    char entry[kPathSize];
    const char* text;
    size_t length;
    for (int c = 0; c < 2; ++c) {
        for (int first = 1; NextSectionString(&cursor, &text, &length); first = 0) {
            EntryText(entry, text, length);
            // A destination written by its short names comes back by its real names.
            wchar_t real[kWidePathSize];
            if ((c == 0 ? RealPathOf(entry, real) : -1) < 0
                && MultiByteToWideChar(CP_ACP, 0, entry, -1, real, kWidePathSize) <= 0)
                real[0] = 0;
            if (first) {
                if (!(flags & kWorkMerge)) SetWindowTextW(app.comboEdit[c], real);
            } else if (real[0] && SendMessageW(app.combo[c], CB_FINDSTRINGEXACT, (WPARAM)-1, (LPARAM)real) == CB_ERR) {
                SendMessageW(app.combo[c], CB_ADDSTRING, 0, (LPARAM)real);
            }
        }
    }
    if (!(flags & kWorkKeepList))
        while (NextSectionString(&cursor, &text, &length))
            AddEntryA(EntryText(entry, text, length));
}

// Moves the main window to the place the settings block holds (not for a
// relative path) and gives it the z-order of AlwaysOnTop, without showing it.
static void PlaceMainWindow(int relative)
{
    int32_t* r = app.settings.windowRect;
    int onTop = app.settings.options[AlwaysOnTop];
    UINT flags = SWP_NOSIZE | SWP_NOACTIVATE | (relative ? SWP_NOMOVE : 0);
    PlaceWithZOrder(app.mainWindow, onTop, r[0], r[1], flags);
    if (relative) GetWindowRect(app.mainWindow, (RECT*)r);
}

// Reads an open work file (named: 1 for a work file, 0 for the state file).
// Returns 0 when it is not a work file: message 2 has been shown then and
// nothing has changed.
static int ReadWorkFile(HANDLE file, const wchar_t* path, int named, int relative, uint32_t flags)
{
    unsigned char head[kWorkHeadSize];
    memset(head, 0, sizeof head);
    DWORD got = 0;
    if (!ReadFile(file, head, sizeof head, &got, nullptr)) got = 0;
    LARGE_INTEGER size;
    if (!GetFileSizeEx(file, &size)) size.QuadPart = 0;
    // A file shorter than its head is refused like one without the magic.
    if (!IsWorkMagic(head, got) || got < kWorkHeadSize || size.QuadPart < kWorkHeadSize) {
        ShowNotWorkFile(path);
        return 0;
    }

    // The data is read before anything changes, so that a file whose data
    // cannot be held in memory is refused as a whole. The settings need it
    // too, for the ones the settings block has no room for, which follow the
    // lists; without the lists such a file gives the settings block alone.
    char* data = nullptr;
    DWORD dataSize = 0;
    if (flags & (kWorkReadLists | kWorkReadSettings)) {
        LONGLONG wanted = size.QuadPart - kWorkHeadSize;
        if (wanted < 0x7FFFFFF0) data = (char*)GlobalAlloc(GMEM_FIXED, (SIZE_T)wanted + 1);
        if (!data && (flags & kWorkReadLists)) {
            ShowNotWorkFile(path);
            return 0;
        }
        // Short reads are not reported: the data is what could be read.
        while (data && (LONGLONG)dataSize < wanted) {
            DWORD n = 0;
            DWORD ask = (DWORD)(wanted - dataSize) < 0x100000u ? (DWORD)(wanted - dataSize) : 0x100000u;
            if (!ReadFile(file, data + dataSize, ask, &n, nullptr) || n == 0) break;
            dataSize += n;
        }
        if (data) data[dataSize] = 0;
    }

    if (flags & kWorkReadSettings) {
        app.stateSaveSuppressed = named;
        memcpy(&app.settings, head + kWorkMagicSize, sizeof app.settings);
        // Texts and options come from outside: keep the texts terminated and
        // the options 0 or 1.
        app.settings.workFolder[kPathSize - 1] = 0;
        app.settings.outputFolder[kPathSize - 1] = 0;
        for (int i = 0; i < kOptionCount; ++i) app.settings.options[i] = app.settings.options[i] ? 1 : 0;
        app.addPassword = (ReadMoreSettings(data, dataSize) & kMoreAddPassword) ? 1 : 0;
        PlaceMainWindow(relative);
    }

    if (flags & kWorkReadLists) {
        if (!(flags & kWorkMerge)) {
            if ((int32_t)flags > 0 && !(flags & kWorkKeepList)) SendMessageA(app.fileList, LB_RESETCONTENT, 0, 0);
            SendMessageA(app.destCombo, CB_RESETCONTENT, 0, 0);
            SendMessageA(app.filterCombo, CB_RESETCONTENT, 0, 0);
            SetWindowTextA(app.destEdit, "");
            SetWindowTextA(app.filterEdit, "");
        }
        ApplySections(data, dataSize, flags);
        RefreshList();
    }
    if (data) GlobalFree(data);
    return 1;
}

// ---- The transfer -------------------------------------------------------------

// The command-line argument at start: paths go to the list, or one argument
// that names a work file replaces the state file. Returns 1 when a work file
// was read, else the flags to read the state file with.
static int UseStartArgument(uint32_t* flags)
{
    char* argument = app.argText;
    if (!argument || !argument[0]) return 0;
    // Arguments with names CP932 lacks go in by their real names.
    int n = app.wideArgText ? ParseWidePathList(app.wideArgText) : ParsePathList(argument);
    if (n >= 2) {
        *flags |= kWorkKeepList;
        return 0;
    }
    if (TransferWorkFile(argument, kWorkReadSettings | kWorkReadLists)) return 1;
    if (n == 1) {
        *flags |= kWorkKeepList;
    } else {
        argument[0] = 0;
        app.argLength = 0;
    }
    return 0;
}

// The state file: the program path with "QBQ" for the letters of ".EXE".
static int FormStatePath(wchar_t* out) { return FormProgramFilePath(out, "QBQ"); }

// The folder of the state file as the work folder of a first start: its
// CP932 form (short names for the names CP932 lacks), or C:\ when it has none.
static void SetStateFolderAsWorkFolder(const wchar_t* statePath)
{
    wchar_t folder[kWidePathSize];
    wcscpy(folder, statePath);
    wchar_t* slash = wcsrchr(folder, L'\\');
    if (slash) slash[1] = 0;
    char cp932[kPathSize];
    if (!slash || Cp932PathOf(folder, cp932) < 0) strcpy(cp932, "C:\\");
    strcpy(app.settings.workFolder, cp932);
}

// "  Quorbel", and two spaces and the work-file name after a named work file.
static void SetWindowTitle(int named)
{
    char title[kTitleSize + kWorkNameSize];
    strcpy(title, kTitleBase);
    if (named) {
        strcat(title, "  ");
        strcat(title, app.workName);
    }
    SetWindowTextA(app.mainWindow, title);
}

int TransferWorkFile(const char* path, uint32_t flags)
{
    char full[kPathSize];
    wchar_t file[kWidePathSize];   // the file's real path
    int relative = 0;
    char formerFolder[kPathSize];
    memcpy(formerFolder, app.settings.workFolder, kPathSize);
    formerFolder[kPathSize - 1] = 0;

    if (path) {
        if (!FormWorkPath(full, kPathLimit, path, app.settings.workFolder, &relative)) return 0;
        if (relative) flags &= ~kWorkOtherFolder;
        if (Cp932ToWide(full, -1, file, kWidePathSize) < 0) return 0;
    } else {
        if ((flags & kWorkStartUp) && UseStartArgument(&flags)) return 1;
        if (!FormStatePath(file)) return 0;
    }

    int reading = (flags & (kWorkReadSettings | kWorkReadLists)) != 0;
    if (reading) {
        HANDLE handle = CreateFileW(file, GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        int ok = 0;
        if (handle != INVALID_HANDLE_VALUE) {
            ok = ReadWorkFile(handle, file, path != nullptr, relative, flags);
            CloseHandle(handle);
        }
        if (!ok) {
            if (path || !(flags & kWorkStartUp)) return 0;
            // No state file yet (or one that was refused): the program's
            // folder is the work folder, and the desktop the output folder.
            SetStateFolderAsWorkFolder(file);
            SetFirstOutputFolder();
            strcpy(app.workName, kStateName);
            return 1;
        }
    } else {
        entriesNotKept = 0;
        firstNotKept[0] = 0;
        const int written = WriteWorkFile(file);
        if (entriesNotKept)
            ShowQuestion(MakeQuestion(IDS_NAMENOTKEPT, QuestionIcon::Exclamation).With(firstNotKept));
        if (!written) return 0;
    }

    if (flags & kWorkMerge) return 1;
    app.saveInPlaceBlocked = 0;
    if (path) {
        char folder[kPathSize];
        SplitWorkPath(full, folder, kPathLimit, app.workName, kWorkNameLimit);
        const char* chosen = folder;
        if ((flags & kWorkOtherFolder) && !SameTextIgnoringCase(formerFolder, folder)) {
            chosen = formerFolder;
            app.saveInPlaceBlocked = 8;
        }
        if (chosen[0]) memmove(app.settings.workFolder, chosen, strlen(chosen) + 1);
    } else {
        strcpy(app.workName, kStateName);
    }
    SetWindowTitle(path != nullptr);
    return 1;
}
