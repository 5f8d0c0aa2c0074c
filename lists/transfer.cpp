// Entry text transfer (placeholders until the transfer is written).
#include "lists/transfer.h"

int CopyEntries(int, HGLOBAL* out) { if (out) *out = nullptr; return 0; }
void PasteEntries(HGLOBAL text) { if (text) GlobalFree(text); }
