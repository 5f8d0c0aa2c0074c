// Top-level windows of other processes, found by process and class: the one
// finder of the tests that start programs (plain Win32, no test framework,
// so that the journey driver can use it too).
#pragma once
#include <windows.h>
#include <string.h>
#include <string>
#include <vector>

struct TopWindowSearch {
    DWORD pid;              // 0: any process
    const char* className;  // nullptr: any class
    bool visibleOnly;
    HWND found;
};

inline BOOL CALLBACK MatchTopWindow(HWND window, LPARAM data)
{
    TopWindowSearch* s = (TopWindowSearch*)data;
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    if (s->pid && pid != s->pid) return TRUE;
    if (s->className) {
        char name[64] = "";
        GetClassNameA(window, name, sizeof name);
        if (strcmp(name, s->className) != 0) return TRUE;
    }
    if (s->visibleOnly && !IsWindowVisible(window)) return TRUE;
    s->found = window;
    return FALSE;
}

// The first top-level window, in z-order, of the process and class (visible
// only, unless visibleOnly is false); nullptr when there is none.
inline HWND FindTopWindow(DWORD pid, const char* className, bool visibleOnly = true)
{
    TopWindowSearch s = { pid, className, visibleOnly, nullptr };
    EnumWindows(MatchTopWindow, (LPARAM)&s);
    return s.found;
}

// Looks for such a visible window every 50 ms for up to `milliseconds`. A
// Wine program on a loaded two-core machine can take many seconds to start:
// the default is generous, and a window that comes ends the wait at once.
inline HWND WaitForTopWindow(DWORD pid, const char* className, int milliseconds = 60000)
{
    for (int waited = 0;; waited += 50) {
        HWND found = FindTopWindow(pid, className);
        if (found || waited >= milliseconds) return found;
        Sleep(50);
    }
}

// Waits until the process that owns `window` has done what its start left in
// its queue and waits for input, and its thread answers a sent message; true
// when it did within `milliseconds`. A window is shown before the start-up
// has ended, and a program busy with it answers another process late.
inline bool WaitUntilIdle(HANDLE process, HWND window, int milliseconds = 60000)
{
    if (WaitForInputIdle(process, milliseconds) != 0) return false;
    DWORD_PTR answer = 0;
    return SendMessageTimeoutA(window, WM_NULL, 0, 0, SMTO_NORMAL, milliseconds, &answer) != 0;
}

// Quorbel reads at its start whether the right button was clicked since the
// last query (the low bit of GetAsyncKeyState, one for the whole desktop):
// a lone right click inverts its start, and a start with paths then runs
// hidden. A click an earlier test made would stay pending until that start,
// so a test reads the buttons once before it starts the program.
inline void ForgetEarlierClicks()
{
    GetAsyncKeyState(VK_LBUTTON);
    GetAsyncKeyState(VK_RBUTTON);
}

// What is on the desktop: every visible top-level window's process, class
// and title, and whether the process is still running. For the failure text
// of a test whose window did not come.
inline BOOL CALLBACK DescribeTopWindow(HWND window, LPARAM data)
{
    if (!IsWindowVisible(window)) return TRUE;
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    char name[64] = "", title[128] = "";
    GetClassNameA(window, name, sizeof name);
    GetWindowTextA(window, title, sizeof title);
    *(std::string*)data += "  pid " + std::to_string(pid) + " class " + name + " title \"" + title + "\"\n";
    return TRUE;
}

inline std::string DescribeDesktop(HANDLE process)
{
    std::string text;
    DWORD code = 0;
    if (process && GetExitCodeProcess(process, &code))
        text = code == STILL_ACTIVE ? "the process is running\n" : "the process ended with " + std::to_string(code) + "\n";
    text += "visible top-level windows:\n";
    EnumWindows(DescribeTopWindow, (LPARAM)&text);
    return text;
}

// The entries of another process's Quorbel window, in CP932 (read wide:
// Wine hands ANSI list texts across processes as UTF-16).
inline std::vector<std::string> ListEntriesOf(HWND mainWindow)
{
    std::vector<std::string> entries;
    HWND list = GetDlgItem(mainWindow, 33589);
    int n = (int)SendMessageA(list, LB_GETCOUNT, 0, 0);
    for (int i = 0; i < n; ++i) {
        wchar_t wide[300] = L"";
        SendMessageW(list, LB_GETTEXT, i, (LPARAM)wide);
        char text[600] = "";
        WideCharToMultiByte(932, 0, wide, -1, text, sizeof text, nullptr, nullptr);
        entries.push_back(text);
    }
    return entries;
}

// Reads another process's list (as ListEntriesOf) until it holds at least
// `count` entries or `milliseconds` have passed; returns the last reading. A
// program may answer a hand-off before it has added the paths.
inline std::vector<std::string> WaitForListEntries(HWND mainWindow, size_t count, int milliseconds = 30000)
{
    for (int waited = 0;; waited += 50) {
        std::vector<std::string> entries = ListEntriesOf(mainWindow);
        if (entries.size() >= count || waited >= milliseconds) return entries;
        Sleep(50);
    }
}
