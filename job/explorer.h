// Showing a job's output in Explorer.
#pragma once
#include <windows.h>

// Shows a path in a new Explorer window (a folder opened, a file selected in
// its folder) and then closes an Explorer window that already showed the same
// folder. Returns 1 when Explorer was started, 0 when the path does not exist
// or the start failed. The path is unchanged afterwards.
int OpenInExplorer(char* path);

// The platform calls of OpenInExplorer, so that tests can see the parameter
// text and the waits, and use windows of their own as the Explorer windows.
// They point at the real functions unless something replaces them.
struct ExplorerCalls {
    HINSTANCE (WINAPI* shellExecute)(HWND, LPCSTR, LPCSTR, LPCSTR, LPCSTR, INT);
    void (WINAPI* sleep)(DWORD);
    BOOL (WINAPI* postMessage)(HWND, UINT, WPARAM, LPARAM);
    HWND (WINAPI* findWindowEx)(HWND, HWND, LPCSTR, LPCSTR);
};
extern ExplorerCalls explorerCalls;
// The real functions, to put back after a replacement.
extern const ExplorerCalls kRealExplorerCalls;
