// Tips over the file list entries: file size and time, or a folder's contents.
#pragma once
#include <windows.h>
#include "app/appstate.h"

// Mouse-move branch of the list's subclass procedure.
LRESULT ListMouseMove(HWND window, WPARAM wParam, LPARAM lParam);
int FormatFileTip();
int CountFolderContents(char* end, FolderTally* tally);
