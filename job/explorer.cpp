// Explorer hand-off (placeholder until it is written).
#include "job/explorer.h"

int OpenInExplorer(char*) { return 0; }
