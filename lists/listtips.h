// Tips over the file list entries: file size and time, or a folder's contents.
#pragma once
#include <windows.h>
#include <stddef.h>
#include <stdint.h>
#include "app/appstate.h"

// Mouse-move branch of the list's subclass procedure: follows the entry under
// the pointer (hoverIndex), toggles the selection while the left button is
// held, carries the caret with the right button, and renews the tip.
LRESULT ListMouseMove(HWND window, WPARAM wParam, LPARAM lParam);
// The tip text for path into tipText; always 1. The path buffer takes at
// least kPathSize bytes: a folder's walk builds its search patterns there.
int FormatFileTip(char* path);
// The same for a real path (an entry of the list).
int FormatRealFileTip(const wchar_t* path);
// Adds the files and subfolders below the folder in path (end is its
// terminator; the buffer takes kPathSize bytes) to the tally; 0 when Shift
// stopped the walk, else 1.
int CountFolderContents(char* path, char* end, FolderTally* tally);

// What a tip shows, and the text made of it.
struct TipFields {
    unsigned year, month, day, hour, minute, second, milliseconds;
    uint64_t size;
    bool folder;      // the counts follow the size
    bool stopped;     // the walk was cut short: an x before the size
    uint32_t files, folders;
};
// Writes the tip text, cut at room - 1 bytes at most; returns its length.
size_t BuildTipText(char* out, size_t room, const TipFields& fields);
