// The two history combos: destinations and selection wildcards.
#pragma once
#include <windows.h>

// Requests of AddToHistory: 0 or 1 add pathBuf to combo 0 or 1; 4 + i add
// the text of combo i's edit; 8 + i delete that text from combo i.
enum {
    kHistoryAddEdit = 4,
    kHistoryDeleteEdit = 8,
};

// 1 when combo (0 destinations, 1 wildcards) accepts the text.
int AcceptsHistoryText(int combo, const char* text);

int AddToHistory(unsigned request);
void SortHistory(int descending);
void ClearHistory();
int ComboEditNotify(int code);
void RestoreComboEdit();
LRESULT CALLBACK ComboEditSubclassProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
