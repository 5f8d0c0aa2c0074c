// The two archiver libraries: found at start, loaded on the first job, called by ordinal.
#pragma once
#include <windows.h>

typedef int (WINAPI* ArchiverCommandProc)(HWND owner, LPCSTR command, LPSTR output, DWORD outputSize);
typedef BOOL (WINAPI* ArchiverBusyProc)(void);

enum { kArchiverBusyOrdinal = 10, kArchiverCommandOrdinal = 1 };

// Takes the current folder out of the library searches of this process.
void RestrictLibrarySearch();
// Looks for both libraries beside the program and in the system's folders;
// sets archiverMask and archiverPath. Returns archiverMask.
unsigned FindArchivers();
// Loads library index (0 LZH, 1 ZIP and 7z) when needed, asks whether it is
// busy and returns its command entry; none when missing or busy.
ArchiverCommandProc PrepareArchiver(int index);
// The loaded library's UTF-8 command entry ("ArchiverCommandUtf8": the same
// commands and results, with texts in UTF-8), or none when it has no such
// entry; call after PrepareArchiver.
ArchiverCommandProc Utf8CommandOf(int index);
void FreeArchivers();
