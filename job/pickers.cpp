// Pickers (placeholders until the pickers are written).
#include "job/pickers.h"

int PickDestination() { return 0; }
void BrowseFolderSetting(int) {}
UINT_PTR CALLBACK PickerHookProc(HWND, UINT, WPARAM, LPARAM) { return 0; }
LRESULT CALLBACK PickerSubclassProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProcA(dialog, message, wParam, lParam);
}
int CALLBACK FolderBrowserProc(HWND, UINT, LPARAM, LPARAM) { return 0; }
