// The work-list submenu, the file dialogs and list text files.
#pragma once
#include <stdint.h>

// Fills the work-list submenu with the work files of the work folder.
void FillWorkListMenu();
// Opens the work file of work-list item `command` (34048 + n), or with Ctrl
// held adds its lists; returns what TransferWorkFile returned, 0 when the item
// has no text.
int OpenWorkListItem(uint32_t command);
// The open and save dialogs. The values are the low bits of the mode word
// that the dialog passes on with Ctrl (4) and Shift (8): bit 0 open, bit 1 a
// work file; the source-file dialog is negative.
enum class FileDialog : int32_t {
    SourceFiles = -1,
    SaveListText = 0,
    OpenListText = 1,
    SaveWorkFile = 2,
    OpenWorkFile = 3,
};
void ShowFileDialog(FileDialog dialog);
// Writes the entries of the target in activeCombo (all, or the selected ones
// of the file list) to a list text file; 1 when a text was written.
int WriteListText(const char* path, bool selectedOnly);
// Reads a list text file and pastes its lines into the target in activeCombo,
// with emptyListFirst after emptying the file list; 1 when the file was read.
int ReadListText(const char* path, bool emptyListFirst);

// The most work files the submenu lists.
enum { kWorkListLimit = 256 };
