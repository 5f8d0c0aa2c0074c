// Explorer hand-off: a new Explorer window for a path, then the old window
// that showed the same folder is closed, so that one window for it remains.
#include "job/explorer.h"
#include "app/appstate.h"
#include "util/pathtext.h"
#include <shellapi.h>
#include <string.h>

const ExplorerCalls kRealExplorerCalls = { ShellExecuteA, Sleep, PostMessageA, FindWindowExA };
ExplorerCalls explorerCalls = kRealExplorerCalls;

// The class names and texts of Windows' own Explorer (Wine's explorer uses
// other classes and reads its options case-sensitively; the program keeps
// what Windows uses).
static const char kExplorerClass[] = "CabinetWClass";
static const char kTabClass[] = "ShellTabWindowClass";
static const char kExplorerFile[] = "EXPLORER";
static const char kNewWindow[] = "/N, ";
static const char kSelect[] = "/SELECT,";

enum {
    kWindowTextSize = 96,    // window texts are read with at most 95 bytes
    kCloseDelay = 272,       // milliseconds between the start and the WM_CLOSE
};

// Whether an Explorer window's text shows the folder. A text that starts with
// a backslash or has a colon as its second byte is a full path and is compared
// with the folder text; any other text is compared with the folder's name. A
// drive root has no name: a drive's title holds its letter and a colon in
// parentheses, so a title with the path's drive letter before a colon shows it.
static bool TitleShowsFolder(const char* title, const char* folder, const char* name)
{
    const bool fullPath = title[0] == '\\' || title[1] == ':';
    const char* compare = fullPath ? folder : name;
    if (compare[0]) return lstrcmpiA(title, compare) == 0;
    if (folder[1] != ':') return false;
    const unsigned char drive = (unsigned char)folder[0] | 0x20;
    for (const char* p = title; *p; ++p) {
        const unsigned char c = (unsigned char)*p;
        if (IsLeadByte(c) && p[1]) {
            ++p;  // a trail byte never counts as the letter before the colon
            continue;
        }
        if (p[1] == ':' && (c | 0x20) == drive) return true;
    }
    return false;
}

// The first Explorer window, in the order FindWindowExA gives them, whose tab
// (or the window itself when it has no tab) shows the folder; none when no
// window does.
static HWND FindFolderWindow(const char* folder, const char* name)
{
    HWND window = nullptr;
    while ((window = explorerCalls.findWindowEx(nullptr, window, kExplorerClass, nullptr)) != nullptr) {
        HWND tab = explorerCalls.findWindowEx(window, nullptr, kTabClass, nullptr);
        char text[kWindowTextSize];
        text[0] = 0;
        GetWindowTextA(tab ? tab : window, text, sizeof text);
        if (text[0] && TitleShowsFolder(text, folder, name)) return window;
    }
    return nullptr;
}

// ---- OpenInExplorer -----------------------------------------------------------

// Starts Explorer with "/N, " and the folder, or "/N, /SELECT," and the file,
// and closes the window that showed that folder before, 272 ms after the start
// (the new window comes up in another process; nothing waits for it). The
// folder text is built in a copy, so the caller's path is never touched.
int OpenInExplorer(char* path)
{
    const DWORD attributes = GetFileAttributesA(path);
    if (attributes == INVALID_FILE_ATTRIBUTES) return 0;
    const size_t length = strlen(path);
    if (length > kPathLimit) return 0;
    const bool isFolder = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;

    // The folder text: a file's folder (a root keeps its backslash: C:\), or
    // the folder itself. A folder given with a trailing backslash (as the
    // extraction destination is) is compared by its last named component, as
    // Explorer shows it, so the backslash is left out here.
    char folder[kPathSize];
    memcpy(folder, path, length + 1);
    if (!isFolder) {
        char* after = FindLastSeparator(folder, kSepNoCut | '\\');
        if (after == folder) {
            folder[0] = 0;  // a bare name: no folder to look for
        } else {
            char* cut = after - 1;
            if (cut > folder && cut[-1] == ':') ++cut;
            *cut = 0;
        }
    } else {
        NormalizeTrailingSeparator(folder, 1);
    }
    const char* name = FindLastSeparator(folder, kSepNoCut | '\\');
    HWND old = folder[0] ? FindFolderWindow(folder, name) : nullptr;

    char parameters[sizeof kNewWindow + sizeof kSelect + kPathSize];
    char* end = CopyText(parameters, kNewWindow);
    if (!isFolder) end = CopyText(end, kSelect);
    CopyText(end, path);

    HINSTANCE started = explorerCalls.shellExecute(nullptr, nullptr, kExplorerFile, parameters, nullptr,
                                                   SW_SHOWNORMAL);
    if ((INT_PTR)started <= 32) return 0;
    if (old) {
        explorerCalls.sleep(kCloseDelay);
        explorerCalls.postMessage(old, WM_CLOSE, 0, 0);
    }
    return 1;
}
