// Destination naming: the default destination from the output folder and the
// first entry, completion of a typed destination, the drive check and the
// creation of missing folders.
#include "job/destination.h"
#include "app/appstate.h"
#include "ui/question.h"
#include "ui/resource.h"
#include "util/pathtext.h"
#include "lists/entries.h"
#include "util/widepath.h"
#include <string.h>
#include <wchar.h>

static const char kDefaultBaseName[] = "QuorTemp";

enum {
    kFolderPasses = 16,
    // Room for a joined destination before it is checked against the path
    // limit: a folder, a backslash, a whole base name and ".lzh".
    kJoinSize = 2 * kPathSize + 8,
};

// ---- Base name and extension ---------------------------------------------------

void MakeBaseName(char* name)
{
    name[0] = 0;
    // The first entry's real name, with every character CP932 has and "_"
    // for the others: never a look-alike that CP932 would put in its place.
    wchar_t real[kWidePathSize];
    const int units = ReadEntryW(0, real);
    if (units > 0) Cp932NameOf(real, units, name, kPathSize);
    if (!name[0]) { strcpy(name, kDefaultBaseName); return; }

    // An entry written with a trailing backslash (C:\data\) names a folder:
    // its name is the component before the backslash, and a folder keeps its
    // whole name, dots included.
    const DWORD attributes = GetFileAttributesW(real);
    if (EndsWithSeparator(name))
        NormalizeTrailingSeparator(name, 1);
    else if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY))
        ReadExtensionTag(name, 1, 0);

    char* last = FindLastSeparator(name, kSepNoCut | '\\');
    if (*last && last != name) CopyText(name, last);
    // A drive root (C:\, C:) or a share without a folder leaves no name that
    // could become a file name.
    if (!name[0] || EndsWithSeparator(name) || strchr(name, ':'))
        strcpy(name, kDefaultBaseName);
}

// ---- The two kinds of destination text ------------------------------------------
// A destination CP932 holds is completed in destPath, as CP932 bytes; one
// with a character CP932 lacks in destReal, as its real UTF-16 text. The
// rules are written once, for both.

static bool IsLead(char c) { return IsLeadByte((unsigned char)c); }
static bool IsLead(wchar_t) { return false; }
static DWORD Attributes(const char* path) { return GetFileAttributesA(path); }
static DWORD Attributes(const wchar_t* path) { return GetFileAttributesW(path); }
static char* Destination(char) { return app.destPath; }
static wchar_t* Destination(wchar_t) { return app.destReal; }

static void BaseNameOf(char* name) { MakeBaseName(name); }
static void BaseNameOf(wchar_t* name)
{
    char bytes[kPathSize];
    MakeBaseName(bytes);
    if (MultiByteToWideChar(CP_ACP, 0, bytes, -1, name, kPathSize) <= 0) name[0] = 0;
}

// Appends "." and the extension of the mode: "exe" for a self-extracting
// archive, else the format's tag (its trailing zero bytes end the text).
template <typename Char>
static Char* AppendExtension(Char* end)
{
    const int format = (app.settings.modeFlags & kModeSelfExtract) ? kFormatExe
                     : (int)(app.settings.modeFlags & kFormatMask);
    const uint32_t tag = kFormats[format].tag;
    *end++ = '.';
    for (int shift = 0; shift < 32 && ((tag >> shift) & 0xFF); shift += 8) *end++ = (Char)((tag >> shift) & 0xFF);
    *end = 0;
    return end;
}

// Joins the base name to a folder text: a backslash unless it ends with one.
template <typename Char>
static Char* JoinBaseName(Char* folder, const Char* baseName)
{
    return CopyText(NormalizeTrailingSeparator(folder, 0), baseName);
}

// Copies a joined text into the destination when it fits a path. Returns 0 otherwise.
template <typename Char>
static int StoreDestination(const Char* joined)
{
    if (TextLength(joined) > kPathLimit) return 0;
    CopyText(Destination(Char()), joined);
    return 1;
}

// ---- Default and completed destinations -------------------------------------------

int MakeDefaultDestination()
{
    char baseName[kPathSize];
    MakeBaseName(baseName);
    char joined[kJoinSize];
    char* end = CopyText(joined, app.settings.outputFolder);
    end = CopyText(end, baseName);
    const bool extract = (app.settings.modeFlags & kModeExtract) != 0;
    if (!extract) AppendExtension(end);
    if (!StoreDestination(joined)) {
        app.destPath[0] = 0;
        return 0;
    }
    if (extract && app.autoRun) CreateDestinationFolders(0);
    return 1;
}

template <typename Char>
static int Adjust()
{
    Char baseName[kPathSize];
    BaseNameOf(baseName);
    Char joined[kJoinSize];
    CopyText(joined, Destination(Char()));
    const bool extract = (app.settings.modeFlags & kModeExtract) != 0;
    const bool ctrl = app.ctrlHeld != 0;

    if (GetExtensionTag(joined, -1) != 0) {
        // File-like: the typed name stays and only its extension follows the
        // mode; with Ctrl the name becomes the base name in the same folder.
        GetExtensionTag(joined, 1);
        Char* end = joined + TextLength(joined);
        if (ctrl) end = CopyText(FindLastSeparator(joined, kSepCutAfter | '\\'), baseName);
        if (!extract) AppendExtension(end);
    } else if (extract) {
        // Folder-like: the folder itself, or with Ctrl a subfolder named after the archive.
        if (ctrl) JoinBaseName(joined, baseName);
    } else if (ctrl && TextLength(joined) > 3) {
        // With Ctrl the text is the archive's name without its extension; a
        // trailing backslash would leave a name that is only the extension.
        AppendExtension(NormalizeTrailingSeparator(joined, 1));
    } else {
        AppendExtension(JoinBaseName(joined, (const Char*)baseName));
    }
    return StoreDestination((const Char*)joined);
}

int AdjustDestination() { return Adjust<char>(); }

int AdjustRealDestination() { return Adjust<wchar_t>(); }

// ---- Drive check ------------------------------------------------------------------

// The root of a path: "\\server\share" for a network path (up to the backslash
// after the share name, or all of it), else the drive letter and colon.
template <typename Char>
static size_t RootLength(const Char* path)
{
    if (path[0] == '\\' && path[1] == '\\') {
        int separators = 0;
        size_t i = 2;
        for (; path[i]; ++i) {
            const Char c = path[i];
            if (c == '\\') {
                if (++separators == 2) return i;
            } else if (IsLead(c) && path[i + 1]) {
                ++i;
            }
        }
        return i;
    }
    return path[1] ? 2 : TextLength(path);
}

template <typename Char>
static int DriveReady(const Char* path)
{
    if (!path[0]) return 0;
    const size_t n = RootLength(path);
    Char root[kPathSize];
    if (n > kPathLimit) return 0;
    memcpy(root, path, n * sizeof(Char));
    root[n] = 0;
    // The root's own query, on a copy, so the caller's text is never cut.
    if (Attributes(root) != INVALID_FILE_ATTRIBUTES) return 1;
    ShowQuestion(MakeQuestion(IDS_DRIVENOTREADY, QuestionIcon::Exclamation).With((const Char*)root));
    return 0;
}

int CheckDriveReady(char* path) { return DriveReady(path); }

int CheckRealDriveReady(const wchar_t* path) { return DriveReady(path); }

// ---- Folder creation --------------------------------------------------------------

template <typename Char>
static bool IsFolder(const Char* path)
{
    const DWORD attributes = Attributes(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

BOOL (WINAPI* createFolderCall)(LPCSTR, LPSECURITY_ATTRIBUTES) = CreateDirectoryA;
BOOL (WINAPI* createRealFolderCall)(LPCWSTR, LPSECURITY_ATTRIBUTES) = CreateDirectoryW;
static BOOL CreateFolder(const char* path) { return createFolderCall(path, nullptr); }
static BOOL CreateFolder(const wchar_t* path) { return createRealFolderCall(path, nullptr); }
static int LoadText(UINT id, char* out, int size) { return LoadStringA(app.hInstance, id, out, size); }
static int LoadText(UINT id, wchar_t* out, int size) { return LoadStringW(app.hInstance, id, out, size); }
static void FormatText(char* out, UINT id, const char* argument) { FormatQuestionText(out, id, (uintptr_t)argument); }
static void FormatText(wchar_t* out, UINT id, const wchar_t* argument) { FormatQuestionTextW(out, id, argument); }
static void ShowText(const char* text, const QuestionSpec& asked) { ShowQuestionText(text, asked); }
static void ShowText(const wchar_t* text, const QuestionSpec& asked) { ShowQuestionTextW(text, asked); }

// The system's reason for a folder that could not be made, and what to do,
// after the failure message; an error without a known reason adds nothing.
template <typename Char>
static void AppendFolderFailureReason(Char* failure, DWORD error)
{
    UINT reason = 0;
    switch (error) {
    case ERROR_WRITE_PROTECT: reason = IDS_REASON_READONLY; break;
    case ERROR_ACCESS_DENIED: reason = IDS_REASON_DENIED; break;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: reason = IDS_REASON_DISKFULL; break;
    case ERROR_FILENAME_EXCED_RANGE: reason = IDS_REASON_TOOLONG; break;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION: reason = IDS_REASON_INUSE; break;
    default: return;
    }
    size_t used = TextLength(failure);
    if (used + 1 >= kMessageSize) return;
    LoadText(reason, failure + used, (int)(kMessageSize - used));
}

// Walks up from the destination's folder to the first level that exists, one
// level per pass, cutting the text at each backslash; then walks down again,
// putting each backslash back and creating that level. Four zero bytes after
// the full folder path mark its end: when the byte after the current
// terminator is zero, the whole path exists.
template <typename Char>
static int CreateFolders(int ask)
{
    Char text[kPathSize + 4];
    Char* p = CopyText(text, (const Char*)Destination(Char()));
    if (GetExtensionTag(text, -1) != 0) {
        // The destination names a file: its folder is to exist. A file name
        // without any folder lies in the current folder, which exists.
        Char* cut = FindLastSeparator(text, '\\');
        if (cut == text && *text) return 1;
        p = cut;
    } else {
        p = text + TextLength(text);
    }
    memset(p, 0, 4 * sizeof(Char));

    // The failure message names the full folder path, so it is formatted
    // while the text still is that path, and shown at the failure end.
    Char failure[kMessageSize];
    failure[0] = 0;
    DWORD failedWith = 0;
    for (int pass = 0; pass < kFolderPasses; ++pass) {
        if (IsFolder((const Char*)text)) {
            p = text + TextLength(text);
            if (p[1] == 0) return 1;
            *p = '\\';
            if (!CreateFolder((const Char*)text)) {
                failedWith = GetLastError();
                break;
            }
            continue;
        }
        if (pass == 0 && ask == 1) {
            const QuestionSpec asked = MakeQuestion(IDS_FOLDERMISSING, QuestionIcon::Question)
                                           .Answers(IDS_CREATEFOLDER, kHiddenButton, IDS_DONTCREATE)
                                           .With((const Char*)text);
            if (ShowQuestion(asked) != 0) return 0;
            FormatText(failure, IDS_FOLDERFAILED, (const Char*)text);
        }
        Char* cut = FindLastSeparator(text, '\\');
        if (cut != text) p = cut;
    }
    if (ask == 1) {
        AppendFolderFailureReason(failure, failedWith);
        ShowText((const Char*)failure, MakeQuestion(IDS_FOLDERFAILED, QuestionIcon::Exclamation));
    }
    return 0;
}

int CreateDestinationFolders(int ask) { return CreateFolders<char>(ask); }

int CreateRealDestinationFolders(int ask) { return CreateFolders<wchar_t>(ask); }
