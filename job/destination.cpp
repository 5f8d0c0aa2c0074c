// Destination naming: the default destination from the output folder and the
// first entry, completion of a typed destination, the drive check and the
// creation of missing folders.
#include "job/destination.h"
#include "app/appstate.h"
#include "ui/question.h"
#include "ui/resource.h"
#include "util/pathtext.h"
#include "lists/entries.h"
#include <string.h>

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

// Appends "." and the extension of the mode: "exe" for a self-extracting
// archive, else the format's tag (its trailing zero bytes end the text).
static char* AppendExtension(char* end)
{
    const int format = (app.settings.modeFlags & kModeSelfExtract) ? kFormatExe
                     : (int)(app.settings.modeFlags & kFormatMask);
    const uint32_t tag = kFormats[format].tag;
    *end++ = '.';
    for (int shift = 0; shift < 32 && ((tag >> shift) & 0xFF); shift += 8) *end++ = (char)((tag >> shift) & 0xFF);
    *end = 0;
    return end;
}

// Joins the base name to a folder text: a backslash unless it ends with one.
static char* JoinBaseName(char* folder, const char* baseName)
{
    return CopyText(NormalizeTrailingSeparator(folder, 0), baseName);
}

// Copies a joined text into destPath when it fits a path. Returns 0 otherwise.
static int StoreDestination(const char* joined)
{
    if (strlen(joined) > kPathLimit) return 0;
    CopyText(app.destPath, joined);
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

int AdjustDestination()
{
    char baseName[kPathSize];
    MakeBaseName(baseName);
    char joined[kJoinSize];
    CopyText(joined, app.destPath);
    const bool extract = (app.settings.modeFlags & kModeExtract) != 0;
    const bool ctrl = app.ctrlHeld != 0;

    if (GetExtensionTag(joined, -1) != 0) {
        // File-like: the typed name stays and only its extension follows the
        // mode; with Ctrl the name becomes the base name in the same folder.
        GetExtensionTag(joined, 1);
        char* end = joined + strlen(joined);
        if (ctrl) end = CopyText(FindLastSeparator(joined, kSepCutAfter | '\\'), baseName);
        if (!extract) AppendExtension(end);
    } else if (extract) {
        // Folder-like: the folder itself, or with Ctrl a subfolder named after the archive.
        if (ctrl) JoinBaseName(joined, baseName);
    } else if (ctrl && strlen(joined) > 3) {
        // With Ctrl the text is the archive's name without its extension; a
        // trailing backslash would leave a name that is only the extension.
        AppendExtension(NormalizeTrailingSeparator(joined, 1));
    } else {
        AppendExtension(JoinBaseName(joined, baseName));
    }
    return StoreDestination(joined);
}

// ---- Drive check ------------------------------------------------------------------

// The root of a path: "\\server\share" for a network path (up to the backslash
// after the share name, or all of it), else the drive letter and colon.
static size_t RootLength(const char* path)
{
    if (path[0] == '\\' && path[1] == '\\') {
        int separators = 0;
        size_t i = 2;
        for (; path[i]; ++i) {
            const unsigned char c = (unsigned char)path[i];
            if (c == '\\') {
                if (++separators == 2) return i;
            } else if (IsLeadByte(c) && path[i + 1]) {
                ++i;
            }
        }
        return i;
    }
    return path[1] ? 2 : strlen(path);
}

int CheckDriveReady(char* path)
{
    if (!path[0]) return 0;
    const size_t n = RootLength(path);
    char root[kPathSize];
    if (n > kPathLimit) return 0;
    memcpy(root, path, n);
    root[n] = 0;
    // The root's own query, on a copy, so the caller's text is never cut.
    if (GetFileAttributesA(root) != INVALID_FILE_ATTRIBUTES) return 1;
    ShowQuestion(MakeQuestion(IDS_DRIVENOTREADY, QuestionIcon::Exclamation).With(root));
    return 0;
}

// ---- Folder creation --------------------------------------------------------------

static bool IsFolder(const char* path)
{
    const DWORD attributes = GetFileAttributesA(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

BOOL (WINAPI* createFolderCall)(LPCSTR, LPSECURITY_ATTRIBUTES) = CreateDirectoryA;

// The system's reason for a folder that could not be made, and what to do,
// after the failure message; an error without a known reason adds nothing.
static void AppendFolderFailureReason(char* failure, DWORD error)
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
    size_t used = strlen(failure);
    if (used + 1 >= kMessageSize) return;
    LoadStringA(app.hInstance, reason, failure + used, (int)(kMessageSize - used));
}

// Walks up from the destination's folder to the first level that exists, one
// level per pass, cutting the text at each backslash; then walks down again,
// putting each backslash back and creating that level. Four zero bytes after
// the full folder path mark its end: when the byte after the current
// terminator is zero, the whole path exists.
int CreateDestinationFolders(int ask)
{
    char text[kPathSize + 4];
    char* p = CopyText(text, app.destPath);
    if (GetExtensionTag(text, -1) != 0) {
        // The destination names a file: its folder is to exist. A file name
        // without any folder lies in the current folder, which exists.
        char* cut = FindLastSeparator(text, '\\');
        if (cut == text && *text) return 1;
        p = cut;
    } else {
        p = text + strlen(text);
    }
    memset(p, 0, 4);

    // The failure message names the full folder path, so it is formatted
    // while the text still is that path, and shown at the failure end.
    char failure[kMessageSize];
    failure[0] = 0;
    DWORD failedWith = 0;
    for (int pass = 0; pass < kFolderPasses; ++pass) {
        if (IsFolder(text)) {
            p = text + strlen(text);
            if (p[1] == 0) return 1;
            *p = '\\';
            if (!createFolderCall(text, nullptr)) {
                failedWith = GetLastError();
                break;
            }
            continue;
        }
        if (pass == 0 && ask == 1) {
            const QuestionSpec asked = MakeQuestion(IDS_FOLDERMISSING, QuestionIcon::Question)
                                           .Answers(IDS_CREATEFOLDER, kHiddenButton, IDS_DONTCREATE)
                                           .With(text);
            if (ShowQuestion(asked) != 0) return 0;
            FormatQuestionText(failure, IDS_FOLDERFAILED, (uintptr_t)text);
        }
        char* cut = FindLastSeparator(text, '\\');
        if (cut != text) p = cut;
    }
    if (ask == 1) {
        AppendFolderFailureReason(failure, failedWith);
        ShowQuestionText(failure, MakeQuestion(IDS_FOLDERFAILED, QuestionIcon::Exclamation));
    }
    return 0;
}
