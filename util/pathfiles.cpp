// The Win32 side of the path helpers: attribute queries, the file list, the work-folder join.
#include "util/pathtext.h"
#include "app/appstate.h"
#include "lists/entries.h"
#include <string.h>

// Folder: 0. Existing file: -1 with a negative mode, else its tag or 1.
// Missing path: its tag, or 0 when it has none or ends with a backslash
// (a missing path of one or two bytes gets one appended first).
uint32_t GetExtensionTag(char* path, int mode)
{
    DWORD attributes = GetFileAttributesA(path);
    if (attributes != INVALID_FILE_ATTRIBUTES) {
        if (attributes & FILE_ATTRIBUTE_DIRECTORY) return 0;
        if (mode < 0) return 0xFFFFFFFFu;
        return ReadExtensionTag(path, mode > 0, 1);
    }
    NormalizeTrailingSeparator(path, -1);
    if (EndsWithSeparator(path)) return 0;
    return ReadExtensionTag(path, mode > 0, 0);
}

struct ListAdd {
    char* text;
    int added;
};

// Adds one found path through a temporary terminator. A path longer than a
// path buffer is left out: every reader of the list copies entries into one.
static void AddFoundPath(size_t start, size_t end, void* data)
{
    ListAdd* add = (ListAdd*)data;
    if (end <= start || end - start > kPathLimit) return;
    char* at = add->text + end;
    char kept = *at;
    *at = 0;
    int index = AddEntryA(add->text + start);
    *at = kept;
    if (index >= 0) ++add->added;
}

int ParsePathList(char* text)
{
    ListAdd add = { text, 0 };
    FindPathSpans(text, AddFoundPath, &add);
    return add.added;
}

char* WorkFolderScratch(size_t* room)
{
    char* scratch = app.workFolderJoin;
    const size_t size = sizeof app.workFolderJoin;
    size_t length = strnlen(app.settings.workFolder, size - 1);
    memmove(scratch, app.settings.workFolder, length);
    scratch[length] = 0;
    *room = size - length;
    return scratch + length;
}
