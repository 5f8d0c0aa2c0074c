// The main window procedure, the command dispatcher and the menus.
#pragma once
#include <windows.h>
#include <stdint.h>

LRESULT CALLBACK MainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
int HandleCommand(uint32_t command);
void PrepareMenu(HMENU menu);
int HandleClickRegion(uint32_t keys, uint32_t position);
