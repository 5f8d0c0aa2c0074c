// The two history combos: destinations and selection wildcards.
#pragma once
#include <windows.h>

// 1 when combo (0 destinations, 1 wildcards) accepts the text.
int AcceptsHistoryText(int combo, const char* text);

// Adds text to the history of combo (0 destinations, 1 wildcards) and makes
// it the current entry; NewestOnTop, inverted by Ctrl, puts it at the top.
// Returns its index, or -1 when it was empty or refused (with a beep).
int AddToHistory(int combo, const char* text);
// The same with a real text (the histories hold UTF-16 texts).
int AddToHistoryW(int combo, const wchar_t* text);
// The same with the text of the combo's edit.
int AddEditToHistory(int combo);
// Deletes the edit's text from the combo's history; 0, or -1 when it is not
// there (with a beep) or empty.
int DeleteEditFromHistory(int combo);
void SortHistory(int descending);
void ClearHistory();
int ComboEditNotify(int code);
void RestoreComboEdit();
LRESULT CALLBACK ComboEditSubclassProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
