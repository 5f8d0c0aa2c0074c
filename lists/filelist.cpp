// The file list (placeholders until the list editing is written).
#include "lists/filelist.h"
#include "app/appstate.h"

void RefreshList(int) { app.listCount = (int)SendMessageA(app.fileList, LB_GETCOUNT, 0, 0); }
void AddDroppedFiles(HDROP drop, int) { DragFinish(drop); }
int ListKeyDown(UINT) { return 0; }
void RemoveEntries(int, int) {}
void MoveCaretEntry(int) {}
void SortList(int, int) {}

LRESULT CALLBACK ListSubclassProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return CallWindowProcA(app.fileListProc, window, message, wParam, lParam);
}
