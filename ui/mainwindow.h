// The main window: class, font, layout of the controls, tooltip and menus.
#pragma once
#include <windows.h>

extern const char kMainClassName[];
extern const char* const kActionTexts[3];

int CreateMainWindow();
BOOL CALLBACK SetChildFont(HWND child, LPARAM unused);
void KeepOnMonitor(HWND window);
void CursorToCentre(HWND window);
// SetWindowPos with the topmost or the normal band, which also works where
// the window owns its tooltip under Wine.
void PlaceWithZOrder(HWND window, int topmost, int x, int y, UINT flags);
// The layout unit from a font height: the icon-title font's negative heights
// get 2 added, the stock font's do not.
int FontUnitFromHeight(LONG lfHeight, int iconTitleFont);

// Where each control of the main window stands for the layout unit h.
struct ControlLayout {
    int id;
    const char* className;
    const char* text;
    DWORD style;
    DWORD exStyle;
    int x, y, width, height;
};
// Fills the table for h; returns the number of rows (the three radios included).
int ComputeLayout(int h, ControlLayout* rows, int capacity);
