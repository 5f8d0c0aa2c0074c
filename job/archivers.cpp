// Locating, loading and releasing the archiver libraries.
#include "job/archivers.h"
#include "util/widepath.h"
#include <wchar.h>
#include "app/appstate.h"
#include <string.h>

typedef BOOL (WINAPI* SetDllDirectoryAProc)(LPCSTR);
typedef BOOL (WINAPI* SetSearchPathModeProc)(DWORD);

// The standard search order also looks in the current folder, which is often
// the folder of an archive the user opened: an UNLHA32.DLL planted there would
// be loaded and run. Both searches are told to leave it out, where the system
// knows how (the calls are looked up, as older systems lack them).
void RestrictLibrarySearch()
{
    HMODULE kernel = GetModuleHandleA("kernel32.dll");
    if (!kernel) return;
    SetDllDirectoryAProc setDllDirectory =
        (SetDllDirectoryAProc)(void*)GetProcAddress(kernel, "SetDllDirectoryA");
    if (setDllDirectory) setDllDirectory("");
    SetSearchPathModeProc setSearchPathMode =
        (SetSearchPathModeProc)(void*)GetProcAddress(kernel, "SetSearchPathMode");
    if (setSearchPathMode) setSearchPathMode(0x00000001 | 0x00008000);  // safe mode, permanent
}

// Appends one folder and a ';' to a search list when it is an absolute path.
static char* AppendFolder(char* at, char* end, const char* folder, size_t length)
{
    bool absolute = (length >= 3 && folder[1] == ':' && folder[2] == '\\')
                 || (length >= 2 && folder[0] == '\\' && folder[1] == '\\');
    if (!absolute || length + 2 > (size_t)(end - at)) return at;
    memcpy(at, folder, length);
    at += length;
    *at++ = ';';
    *at = 0;
    return at;
}

// The folders searched, in the standard order but without the current folder
// and without relative entries of PATH: the program's folder, the system
// folder, the Windows folder, then PATH.
static void BuildSearchList(char* list, size_t size)
{
    char* at = list;
    char* end = list + size;
    *at = 0;
    char folder[MAX_PATH];
    // The program's own folder by its real name, then in its CP932 form
    // (short names for the names CP932 lacks), which the search takes: the
    // ANSI module name would have look-alikes or "?" for them.
    wchar_t program[MAX_PATH];
    DWORD n = GetModuleFileNameW(nullptr, program, MAX_PATH);
    if (n > 0 && n < MAX_PATH) {
        wchar_t* slash = wcsrchr(program, L'\\');
        if (slash) {
            *slash = 0;
            const int length = Cp932PathOf(program, folder);
            if (length > 0) at = AppendFolder(at, end, folder, (size_t)length);
        }
    }
    n = GetSystemDirectoryA(folder, MAX_PATH);
    if (n > 0 && n < MAX_PATH) at = AppendFolder(at, end, folder, n);
    n = GetWindowsDirectoryA(folder, MAX_PATH);
    if (n > 0 && n < MAX_PATH) at = AppendFolder(at, end, folder, n);
    static char path[8192];
    n = GetEnvironmentVariableA("PATH", path, sizeof path);
    if (n > 0 && n < sizeof path) {
        char* p = path;
        while (*p) {
            char* q = p;
            while (*q && *q != ';') ++q;
            at = AppendFolder(at, end, p, q - p);
            p = *q ? q + 1 : q;
        }
    }
    if (at > list) at[-1] = 0;
}

unsigned FindArchivers()
{
    static char list[8192 + 3 * MAX_PATH];
    BuildSearchList(list, sizeof list);
    for (int i = 0; i < 2; ++i) {
        char* found = app.archiverPath[i];
        DWORD n = SearchPathA(list, kArchiverNames[i], nullptr, kPathSize, found, nullptr);
        if (n == 0 || n >= kPathSize) { found[0] = 0; continue; }
        app.archiverMask |= i == 0 ? 1u : 6u;
    }
    return app.archiverMask;
}

ArchiverCommandProc PrepareArchiver(int index)
{
    if (index < 0 || index > 1) return nullptr;
    if (!app.archiverModule[index]) {
        // Loaded by the full path found at start, never by bare name.
        if (!app.archiverPath[index][0]) return nullptr;
        app.archiverModule[index] =
            LoadLibraryExA(app.archiverPath[index], nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
        if (!app.archiverModule[index]) return nullptr;
    }
    HMODULE module = app.archiverModule[index];
    ArchiverBusyProc busy =
        (ArchiverBusyProc)(void*)GetProcAddress(module, MAKEINTRESOURCEA(kArchiverBusyOrdinal));
    if (!busy || busy()) return nullptr;
    return (ArchiverCommandProc)(void*)GetProcAddress(module, MAKEINTRESOURCEA(kArchiverCommandOrdinal));
}

ArchiverCommandProc Utf8CommandOf(int index)
{
    if (index < 0 || index > 1 || !app.archiverModule[index]) return nullptr;
    return (ArchiverCommandProc)(void*)GetProcAddress(app.archiverModule[index], "ArchiverCommandUtf8");
}

void FreeArchivers()
{
    for (int i = 0; i < 2; ++i) {
        if (app.archiverModule[i]) FreeLibrary(app.archiverModule[i]);
        app.archiverModule[i] = nullptr;
    }
}
