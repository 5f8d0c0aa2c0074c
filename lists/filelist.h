// The file list: refresh, drops, keys, removal, caret moves and sorting.
#pragma once
#include <windows.h>

// Recounts the list and sets everything that follows from it.
void RefreshList();
// Only the labels and the action button, which follow modeFlags.
void RefreshLabels();
void AddDroppedFiles(HDROP drop, int target);
int ListKeyDown(UINT key);
// The entries that RemoveEntries deletes.
enum class Entries { Selected, Unselected };
// Deletes the selected or the unselected entries and recounts the list.
void RemoveEntries(Entries which);
// Deletes the entry the edit menu's popup was opened on (popupContext - 1),
// if it is one, and recounts the list.
void RemovePopupEntry();
// Inverts the selection of every entry.
void InvertSelection();
void MoveCaretEntry(int down);
void SortList(int descending, int byName);
LRESULT CALLBACK ListSubclassProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
