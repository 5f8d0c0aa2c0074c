// The two history combos: destinations and selection wildcards.
#pragma once
#include <windows.h>

int AddToHistory(unsigned request);
void SortHistory(int descending);
void ClearHistory();
int ComboEditNotify(int code);
void RestoreComboEdit();
LRESULT CALLBACK ComboEditSubclassProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
