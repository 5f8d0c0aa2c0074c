// Entries as text: to the clipboard or a list text, and back.
#pragma once
#include <windows.h>

int CopyEntries(int selectedOnly, HGLOBAL* out);
void PasteEntries(HGLOBAL text);
