// Destinations (placeholders until destination naming is written).
#include "job/destination.h"
#include "app/appstate.h"

void MakeBaseName() {}
void MakeDefaultDestination() { app.destPath[0] = 0; }
void AdjustDestination() {}
int CheckDriveReady(char*) { return 1; }
int CreateDestinationFolders(int) { return 1; }
