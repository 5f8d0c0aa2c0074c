// Entries as text: to the clipboard or a list text, and back.
#pragma once
#include <windows.h>

// Joins all entries (selectedOnly 0) or the selected list entries of the
// target in activeCombo with CR LF. With out, the block goes to the caller
// and the result is the text length; without, it goes to the clipboard.
int CopyEntries(int selectedOnly, HGLOBAL* out);
// Adds each line of a text block (or of the clipboard's text when none) to
// the target in activeCombo; a given block is always freed.
void PasteEntries(HGLOBAL text);
