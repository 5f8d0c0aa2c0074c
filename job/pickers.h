// The destination picker and the folder browser for the two folder settings.
#pragma once
#include <windows.h>

int PickDestination();
void BrowseFolderSetting(int which);
UINT_PTR CALLBACK PickerHookProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK PickerSubclassProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
int CALLBACK FolderBrowserProc(HWND window, UINT message, LPARAM lParam, LPARAM data);
