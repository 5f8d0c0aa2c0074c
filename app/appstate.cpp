// The global state record, the format table and the names of the libraries.
#include "app/appstate.h"
#include <string.h>

AppState app;

const FormatInfo kFormats[kFormatCount] = {
    { "LZH", MakeTag("lzh"), 0, 1 },
    { "ZIP", MakeTag("zip"), 1, 2 },
    { "7ｚ", MakeTag("7z"), 1, 4 },
    { nullptr, MakeTag("exe"), -1, 0 },
};

const char* const kArchiverNames[2] = { "UNLHA32.DLL", "7-zip32.dll" };

// "  Quorbel", its terminator, then the version text the about box shows after it.
static const char kTitleAndVersion[] = "  Quorbel\0  " QUORBEL_VERSION;
static_assert(sizeof(kTitleAndVersion) <= kTitleSize, "title buffer too small");

void ResetAppState()
{
    memset(&app, 0, sizeof app);
    app.hoverIndex = 0x20000;
    memcpy(app.title, kTitleAndVersion, sizeof kTitleAndVersion);
}
