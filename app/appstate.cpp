// The global state record, the format table and the names of the libraries.
#include "app/appstate.h"
#include "util/pathtext.h"
#include "util/widepath.h"
#include <string.h>
#include <wchar.h>

// Holds the process-wide state and its constant tables, and forms the paths of files beside the
// program. ResetAppState must run before start-up fills the record, as it also clears the path
// pointers that FormProgramFilePath reads.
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
    // Copied by size, because a string copy would stop at the inner terminator and lose the
    // version.
    memcpy(app.title, kTitleAndVersion, sizeof kTitleAndVersion);
}

int FormProgramFilePath(wchar_t* out, const char* letters)
{
    if (app.programPathW) {
        const size_t n = wcslen(app.programPathW);
        const wchar_t* dot = wcsrchr(app.programPathW, L'.');
        // The last dot must belong to the file name: in C:\a.b\prog a backslash follows it, so the
        // path is refused.
        if (!dot || wcschr(dot, L'\\') || wcslen(dot) != 4 || n >= kWidePathSize) return 0;
        memcpy(out, app.programPathW, (n + 1) * sizeof(wchar_t));
        wchar_t* ext = out + (dot + 1 - app.programPathW);
        for (int i = 0; i < 3; ++i) ext[i] = (wchar_t)(unsigned char)letters[i];
        return 1;
    }
    if (!app.programPath || !app.programExt || app.programExt < app.programPath) return 0;
    // This changes the command line itself, so programPath keeps the new letters; the zero cuts
    // off a closing quote or blank.
    memcpy(app.programExt, letters, 3);
    app.programExt[3] = 0;
    size_t n = strlen(app.programPath);
    if (n > kPathLimit) return 0;
    return Cp932ToWide(app.programPath, (int)n, out, kWidePathSize) >= 0;
}
