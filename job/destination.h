// Destination naming, drive checks and folder creation.
#pragma once

void MakeBaseName();
void MakeDefaultDestination();
void AdjustDestination();
int CheckDriveReady(char* path);
int CreateDestinationFolders(int ask);
