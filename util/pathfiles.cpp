// The Win32 side of the path helpers: attribute queries, the file list, the work-folder join.
#include "util/pathtext.h"
#include "app/appstate.h"
#include "lists/entries.h"
#include <string.h>

static DWORD AttributesOf(const char* path) { return GetFileAttributesA(path); }
static DWORD AttributesOf(const wchar_t* path) { return GetFileAttributesW(path); }

// Folder: 0. Existing file: -1 with a negative mode, else its tag or 1.
// Missing path: its tag, or 0 when it has none or ends with a backslash
// (a missing path of one or two bytes gets one appended first).
template <typename Char>
static uint32_t ExtensionTagOf(Char* path, int mode)
{
    DWORD attributes = AttributesOf(path);
    if (attributes != INVALID_FILE_ATTRIBUTES) {
        if (attributes & FILE_ATTRIBUTE_DIRECTORY) return 0;
        if (mode < 0) return 0xFFFFFFFFu;
        return ReadExtensionTag(path, mode > 0, 1);
    }
    NormalizeTrailingSeparator(path, -1);
    if (EndsWithSeparator(path)) return 0;
    return ReadExtensionTag(path, mode > 0, 0);
}

uint32_t GetExtensionTag(char* path, int mode) { return ExtensionTagOf(path, mode); }

uint32_t GetExtensionTag(wchar_t* path, int mode) { return ExtensionTagOf(path, mode); }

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

struct WideListAdd {
    const char* utf8;
    int added;
};

static void AddFoundRealPath(size_t start, size_t end, void* data)
{
    WideListAdd* add = (WideListAdd*)data;
    wchar_t real[kWidePathSize];
    if (end <= start || Utf8ToWide(add->utf8 + start, (int)(end - start), real, kWidePathSize) < 0) return;
    if (AddEntryW(real) >= 0) ++add->added;
}

// The paths are found in the text's UTF-8 form: its ASCII bytes, which make
// the start patterns, are the text's own, and no other byte is below 0x80.
int ParseWidePathList(const wchar_t* text)
{
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    char* utf8 = size > 0 ? (char*)GlobalAlloc(GMEM_FIXED, (SIZE_T)size) : nullptr;
    if (!utf8) return 0;
    WideCharToMultiByte(CP_UTF8, 0, text, -1, utf8, size, nullptr, nullptr);
    WideListAdd add = { utf8, 0 };
    FindPathSpans(utf8, AddFoundRealPath, &add);
    GlobalFree(utf8);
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
