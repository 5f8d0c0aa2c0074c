// The work-list submenu, the file dialogs and list text files.
#pragma once
#include <stdint.h>

// Fills the work-list submenu with the work files of the work folder.
void FillWorkListMenu();
// Opens the work file of work-list item `command` (34048 + n), or with Ctrl
// held adds its lists; returns what TransferWorkFile returned, 0 when the item
// has no text.
int OpenWorkListItem(uint32_t command);
// The open and save dialogs: mode -1 source files, 0 save a list text, 1 read
// a list text, 2 save a work file, 3 open a work file.
void ShowFileDialog(int mode);
// Writes the target list to a list text file (bit 0 clear; bit 2 only the
// selected entries) or reads one and pastes its lines (bit 0 set; bit 2 empties
// the file list first). 1 when the file was written or read.
int TransferListText(const char* path, unsigned mode);

// The most work files the submenu lists.
enum { kWorkListLimit = 256 };
