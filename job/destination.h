// Destination naming, drive checks and folder creation.
#pragma once
#include <windows.h>

// The first list entry without folder and extension, or "QuorTemp", into
// name (kPathSize bytes).
void MakeBaseName(char* name);
// destPath = outputFolder + base name (+ the extension unless extracting).
// Returns 1, or 0 when the joined text would not fit a path (destPath is
// then empty).
int MakeDefaultDestination();
// Completes a typed or picked destPath for the mode and Ctrl. Returns 1, or
// 0 when the completed text would not fit a path (destPath is then unchanged).
int AdjustDestination();
// 1 when the drive or share root of the path exists; 0 after message 17
// (no message for an empty path).
int CheckDriveReady(char* path);
// Makes sure the destination's folder exists, creating missing levels after
// asking (ask 1) or silently (ask 0). Returns 1 when the folder exists.
int CreateDestinationFolders(int ask);

// The same three for a destination with a character CP932 lacks, which is
// completed in destReal (its real text) by the same rules.
int AdjustRealDestination();
int CheckRealDriveReady(const wchar_t* path);
int CreateRealDestinationFolders(int ask);

// The folder creation CreateDestinationFolders calls, so that tests can make
// it fail as a read-only or full drive does; CreateDirectoryA unless replaced.
extern BOOL (WINAPI* createFolderCall)(LPCSTR, LPSECURITY_ATTRIBUTES);
extern BOOL (WINAPI* createRealFolderCall)(LPCWSTR, LPSECURITY_ATTRIBUTES);
