// Entries as text: to the clipboard or a list text, and back.
#pragma once
#include <windows.h>

// Joins all entries (selectedOnly 0) or the selected list entries of the
// target in activeCombo with CR LF. With out, the block goes to the caller
// and the result is the text length; without, it goes to the clipboard.
int CopyEntries(int selectedOnly, HGLOBAL* out);
// The real names of all (selectedOnly 0) or the selected list entries, or of
// every entry of the active history, joined by CR LF, as a movable UTF-16
// block with a terminator; units gets the text's length, allFit 0 when a
// name has no CP932 form. None when there is no entry to join.
HGLOBAL JoinRealEntries(int selectedOnly, int* units, int* allFit);
// Adds each line of a text block (or of the clipboard's text when none) to
// the target in activeCombo; a given block is always freed.
void PasteEntries(HGLOBAL text);
// The same for a UTF-16 text block (followed by a zero unit); the block is freed.
void PasteWideEntries(HGLOBAL text);
