// Explorer hand-off: a new Explorer window for a path, then the old window
// that showed the same folder is closed, so that one window for it remains.
#include "job/explorer.h"
#include "app/appstate.h"
#include "util/pathtext.h"
#include "util/widepath.h"
#include <shellapi.h>
#include <string.h>
#include <type_traits>
#include <wchar.h>

const ExplorerCalls kRealExplorerCalls = { ShellExecuteA, Sleep, PostMessageA, FindWindowExA, ShellExecuteW };
ExplorerCalls explorerCalls = kRealExplorerCalls;

// The class names and texts of Windows' own Explorer (Wine's explorer uses
// other classes and reads its options case-sensitively; the program keeps
// what Windows uses).
static const char kExplorerClass[] = "CabinetWClass";
static const char kTabClass[] = "ShellTabWindowClass";

enum {
    kWindowTextSize = 96,    // window texts are read with at most 95 characters
    kCloseDelay = 272,       // milliseconds between the start and the WM_CLOSE
};

// The calls and texts of one kind of path: CP932 bytes (exactly what the
// program has always handed over) or a real path (UTF-16) for names CP932
// lacks. The matching and the start are written once, over both.
template <typename Char> struct Kind;
template <> struct Kind<char> {
    static constexpr const char* file = "EXPLORER";
    static constexpr const char* newWindow = "/N, ";
    static constexpr const char* select = "/SELECT,";
    static constexpr size_t limit = kPathLimit;
    static DWORD Attributes(const char* path) { return GetFileAttributesA(path); }
    static void WindowText(HWND window, char* text) { GetWindowTextA(window, text, kWindowTextSize); }
    static bool Same(const char* a, const char* b) { return lstrcmpiA(a, b) == 0; }
    static bool Lead(const char* p) { return IsLeadByte((unsigned char)*p) && p[1]; }
    static HINSTANCE Start(const char* parameters)
    {
        return explorerCalls.shellExecute(nullptr, nullptr, file, parameters, nullptr, SW_SHOWNORMAL);
    }
};
template <> struct Kind<wchar_t> {
    static constexpr const wchar_t* file = L"EXPLORER";
    static constexpr const wchar_t* newWindow = L"/N, ";
    static constexpr const wchar_t* select = L"/SELECT,";
    // A real path has room for an extraction folder's backslash.
    static constexpr size_t limit = kPathSize;
    static DWORD Attributes(const wchar_t* path) { return GetFileAttributesW(path); }
    static void WindowText(HWND window, wchar_t* text) { GetWindowTextW(window, text, kWindowTextSize); }
    static bool Same(const wchar_t* a, const wchar_t* b) { return lstrcmpiW(a, b) == 0; }
    static bool Lead(const wchar_t*) { return false; }
    static HINSTANCE Start(const wchar_t* parameters)
    {
        return explorerCalls.shellExecuteW(nullptr, nullptr, file, parameters, nullptr, SW_SHOWNORMAL);
    }
};

template <typename Char> static Char* Append(Char* to, const Char* text)
{
    while (*text) *to++ = *text++;
    *to = 0;
    return to;
}

// Whether an Explorer window's text shows the folder. A text that starts with
// a backslash or has a colon as its second character is a full path and is
// compared with the folder text; any other text is compared with the folder's
// name. A drive root has no name: a drive's title holds its letter and a colon
// in parentheses, so a title with the path's drive letter before a colon shows it.
template <typename Char>
static bool TitleShowsFolder(const Char* title, const Char* folder, const Char* name)
{
    const bool fullPath = title[0] == '\\' || title[1] == ':';
    const Char* compare = fullPath ? folder : name;
    if (compare[0]) return Kind<Char>::Same(title, compare);
    if (folder[1] != ':') return false;
    typedef typename std::make_unsigned<Char>::type Unit;
    const unsigned drive = (unsigned)(Unit)folder[0] | 0x20;
    for (const Char* p = title; *p; ++p) {
        if (Kind<Char>::Lead(p)) {
            ++p;  // a trail byte never counts as the letter before the colon
            continue;
        }
        const unsigned c = (unsigned)(Unit)*p;
        if (p[1] == ':' && (c | 0x20) == drive) return true;
    }
    return false;
}

// The first Explorer window, in the order FindWindowExA gives them, whose tab
// (or the window itself when it has no tab) shows the folder; none when no
// window does.
template <typename Char> static HWND FindFolderWindow(const Char* folder, const Char* name)
{
    HWND window = nullptr;
    while ((window = explorerCalls.findWindowEx(nullptr, window, kExplorerClass, nullptr)) != nullptr) {
        HWND tab = explorerCalls.findWindowEx(window, nullptr, kTabClass, nullptr);
        Char text[kWindowTextSize];
        text[0] = 0;
        Kind<Char>::WindowText(tab ? tab : window, text);
        if (text[0] && TitleShowsFolder(text, folder, name)) return window;
    }
    return nullptr;
}

// ---- OpenInExplorer -----------------------------------------------------------

// Starts Explorer with "/N, " and the folder, or "/N, /SELECT," and the file,
// and closes the window that showed that folder before, 272 ms after the start
// (the new window comes up in another process; nothing waits for it). The
// folder text is built in a copy, so the caller's path is never touched.
template <typename Char> static int ShowInExplorer(const Char* path)
{
    typedef Kind<Char> K;
    const DWORD attributes = K::Attributes(path);
    if (attributes == INVALID_FILE_ATTRIBUTES) return 0;
    const size_t length = TextLength(path);
    if (length > K::limit) return 0;
    const bool isFolder = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;

    // The folder text: a file's folder (a root keeps its backslash: C:\), or
    // the folder itself. A folder given with a trailing backslash (as the
    // extraction destination is) is compared by its last named component, as
    // Explorer shows it, so the backslash is left out here.
    Char folder[K::limit + 1];
    memcpy(folder, path, (length + 1) * sizeof(Char));
    if (!isFolder) {
        Char* after = FindLastSeparator(folder, kSepNoCut | '\\');
        if (after == folder) {
            folder[0] = 0;  // a bare name: no folder to look for
        } else {
            Char* cut = after - 1;
            if (cut > folder && cut[-1] == ':') ++cut;
            *cut = 0;
        }
    } else {
        NormalizeTrailingSeparator(folder, 1);
    }
    const Char* name = FindLastSeparator(folder, kSepNoCut | '\\');
    HWND old = folder[0] ? FindFolderWindow<Char>(folder, name) : nullptr;

    Char parameters[8 + 8 + K::limit + 1];
    Char* end = Append(parameters, K::newWindow);
    if (!isFolder) end = Append(end, K::select);
    Append(end, path);

    HINSTANCE started = K::Start(parameters);
    if ((INT_PTR)started <= 32) return 0;
    if (old) {
        explorerCalls.sleep(kCloseDelay);
        explorerCalls.postMessage(old, WM_CLOSE, 0, 0);
    }
    return 1;
}

int OpenInExplorer(char* path) { return ShowInExplorer<char>(path); }

int OpenRealInExplorer(const wchar_t* real, const char* cp932)
{
    if (!real || !real[0]) return cp932 && cp932[0] ? ShowInExplorer<char>(cp932) : 0;
    if (FitsCp932(real)) {
        // The caller's own CP932 form where it has one, so that the bytes
        // handed over are exactly those it always handed over.
        if (cp932 && cp932[0]) return ShowInExplorer<char>(cp932);
        char bytes[kPathSize];
        if (WideToCp932(real, -1, bytes, sizeof bytes) < 0) return 0;
        return ShowInExplorer<char>(bytes);
    }
    return ShowInExplorer<wchar_t>(real);
}
