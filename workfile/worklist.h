// The work-list submenu, the file dialogs and list text files.
#pragma once

void FillWorkListMenu();
void ShowFileDialog(int mode);
int TransferListText(const char* path, unsigned mode);
