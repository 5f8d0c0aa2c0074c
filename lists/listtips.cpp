// List tips (placeholders until the tips are written).
#include "lists/listtips.h"

LRESULT ListMouseMove(HWND window, WPARAM wParam, LPARAM lParam)
{
    return CallWindowProcA(app.fileListProc, window, WM_MOUSEMOVE, wParam, lParam);
}
int FormatFileTip() { app.tipText[0] = 0; return 1; }
int CountFolderContents(char*, FolderTally*) { return 1; }
