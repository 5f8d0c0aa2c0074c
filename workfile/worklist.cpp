// Work-list menu and file dialogs (placeholders until they are written).
#include "workfile/worklist.h"

void FillWorkListMenu() {}
void ShowFileDialog(int) {}
int TransferListText(const char*, unsigned) { return 0; }
