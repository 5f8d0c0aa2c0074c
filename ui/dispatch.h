// The main window procedure, the command dispatcher and the menus.
#pragma once
#include <windows.h>
#include <stdint.h>

LRESULT CALLBACK MainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// Runs one command (the whole wParam of a WM_COMMAND); 1 when the id was handled.
int HandleCommand(uint32_t command);

// Puts the window into the topmost band (on 1) or out of it, and shows it.
void SetTopmost(HWND window, int on);

// ---- Menus and label clicks (menus.cpp) ----

// Check marks, grey states and the changing items of a menu about to open.
void PrepareMenu(HMENU menu);
// A click on the main window's client area: keys is the mouse message's
// wParam with bit 31 set for the right button, position its lParam. 1 when a
// popup was shown (the click is then consumed).
int HandleClickRegion(uint32_t keys, uint32_t position);
// WM_ENTERMENULOOP: a menu loop starts with the right button counted as up.
void BeginMenuLoop();
// WM_MENUSELECT: remembers the highlighted item when it can be chosen.
void TrackMenuSelection(WPARAM wParam);
// WM_ENTERIDLE of a menu loop: the right-button choice in ordinary menus, the
// Shift texts of the history menu during a label popup.
void MenuIdle(HWND window);

// Bit of HandleClickRegion's keys that marks a right-button release.
enum : uint32_t { kClickRightButton = 0x80000000u };

// The shell and the speaker as the dispatcher calls them, so that tests can
// see the help file, the Explorer start and the beeps. They point at the real
// functions unless something replaces them.
struct DispatchCalls {
    HINSTANCE (WINAPI* shellExecute)(HWND, LPCSTR, LPCSTR, LPCSTR, LPCSTR, INT);
    BOOL (WINAPI* messageBeep)(UINT);
    // HTML Help's HtmlHelpW (hhctrl.ocx from the system folder, loaded on
    // the first call); returns the help window, or none when it failed.
    HWND (WINAPI* htmlHelp)(HWND, LPCWSTR, UINT, DWORD_PTR);
    // Opens the help file by its real path.
    HINSTANCE (WINAPI* shellExecuteW)(HWND, LPCWSTR, LPCWSTR, LPCWSTR, LPCWSTR, INT);
};
extern DispatchCalls dispatchCalls;
extern const DispatchCalls kRealDispatchCalls;

// F1: opens `page` of the help file (a name such as "window.html") in HTML
// Help; without HTML Help, the help file at its first page. Returns 1 when
// something was opened.
int OpenHelpPage(const char* page);

// The parameter text that opens a folder in Explorer: the folder in double
// quotes without its trailing backslash (a drive root stays as it is, C:\).
// Returns the terminator written, or nullptr when it does not fit in size bytes
// or the folder holds a double quote.
char* FormatFolderParameter(char* out, size_t size, const char* folder);
