// The destination picker and the folder browser for the two folder settings.
#pragma once
#include <windows.h>

// The open dialog that accepts a file or a folder as the job's destination;
// non-zero when the user accepted one, which is then in destPath.
int PickDestination();
// The shell's folder browser for workFolder, or for outputFolder.
void BrowseWorkFolder();
void BrowseOutputFolder();
UINT_PTR CALLBACK PickerHookProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK PickerSubclassProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
// The browser's callback; from BFFM_INITIALIZED on the browser window is also
// subclassed (drops, and putting the procedure back at WM_DESTROY).
int CALLBACK FolderBrowserProc(HWND window, UINT message, LPARAM lParam, LPARAM data);
