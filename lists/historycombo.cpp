// History combos (placeholders until the histories are written).
#include "lists/historycombo.h"
#include "app/appstate.h"

int AddToHistory(unsigned) { return -1; }
void SortHistory(int) {}
void ClearHistory() {}
int ComboEditNotify(int) { return 0; }
void RestoreComboEdit() {}

LRESULT CALLBACK ComboEditSubclassProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return CallWindowProcA(app.comboEditProc, window, message, wParam, lParam);
}
