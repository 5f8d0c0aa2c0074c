// Showing a job's output in Explorer.
#pragma once
#include <windows.h>

// Shows a path in a new Explorer window (a folder opened, a file selected in
// its folder) and then closes an Explorer window that already showed the same
// folder. Returns 1 when Explorer was started, 0 when the path does not exist
// or the start failed. The path is unchanged afterwards.
int OpenInExplorer(char* path);
// The same for a real path. Where CP932 holds it, Explorer gets the CP932
// text exactly as OpenInExplorer gives it (cp932, when not empty, is the
// caller's CP932 form of the path, handed over as it is); a path with a
// character CP932 lacks is handed over whole through the wide calls.
int OpenRealInExplorer(const wchar_t* real, const char* cp932 = nullptr);

// The platform calls of OpenInExplorer, so that tests can see the parameter
// text and the waits, and use windows of their own as the Explorer windows.
// shellExecuteW starts Explorer for a path with a character CP932 lacks.
// They point at the real functions unless something replaces them.
struct ExplorerCalls {
    HINSTANCE (WINAPI* shellExecute)(HWND, LPCSTR, LPCSTR, LPCSTR, LPCSTR, INT);
    void (WINAPI* sleep)(DWORD);
    BOOL (WINAPI* postMessage)(HWND, UINT, WPARAM, LPARAM);
    HWND (WINAPI* findWindowEx)(HWND, HWND, LPCSTR, LPCSTR);
    HINSTANCE (WINAPI* shellExecuteW)(HWND, LPCWSTR, LPCWSTR, LPCWSTR, LPCWSTR, INT);
};
extern ExplorerCalls explorerCalls;
// The real functions, to put back after a replacement.
extern const ExplorerCalls kRealExplorerCalls;
