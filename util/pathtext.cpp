// Path and text helpers (placeholders until the helpers are written).
#include "util/pathtext.h"
#include "app/appstate.h"
#include <string.h>

char* FindLastSeparator(char* text, uint32_t) { return text; }
char* NormalizeTrailingSeparator(char* path, int) { return path + strlen(path); }

char* CopyText(char* destination, const char* source)
{
    if (!destination) {
        destination = app.findData.cFileName;
        size_t n = strlen(app.settings.workFolder);
        memmove(destination, app.settings.workFolder, n);
        destination += n;
    }
    size_t n = strlen(source);
    memmove(destination, source, n);
    destination[n] = 0;
    return destination + n;
}

char* ExpandLineBreaks(char* text) { return text + strlen(text); }
uint32_t GetExtensionTag(char*, int) { return 0; }
int ParsePathList(char*) { return 0; }
