// The file list: refresh, drops, keys, removal, caret moves and sorting.
#pragma once
#include <windows.h>

void RefreshList(int labelsOnly);
void AddDroppedFiles(HDROP drop, int target);
int ListKeyDown(UINT key);
void RemoveEntries(int mode, int invert);
void MoveCaretEntry(int down);
void SortList(int descending, int byName);
LRESULT CALLBACK ListSubclassProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
