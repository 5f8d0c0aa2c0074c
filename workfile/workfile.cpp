// Work files (placeholder until the work-file format is written).
#include "workfile/workfile.h"
#include "app/appstate.h"
#include "util/pathtext.h"
#include <string.h>

int TransferWorkFile(const char* path, uint32_t flags)
{
    // Start-up defaults until the state file is read: the program's folder
    // as the work folder, C:\ as the output folder, and the command-line paths.
    if (!path && (flags & kWorkStartUp)) {
        GetModuleFileNameA(nullptr, app.settings.workFolder, kPathSize);
        char* p = strrchr(app.settings.workFolder, '\\');
        if (p) p[1] = 0;
        strcpy(app.settings.outputFolder, "C:\\");
        if (app.argText && app.argText[0]) ParsePathList(app.argText);
        return 1;
    }
    return 0;
}
