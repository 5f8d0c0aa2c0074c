// Work files (*.QBQ) and the state file beside the program.
#pragma once
#include <stdint.h>

// Flag words of TransferWorkFile.
enum : uint32_t {
    kWorkWrite = 0,          // neither read flag: the file is written
    kWorkReadSettings = 1,
    kWorkReadLists = 2,
    kWorkMerge = 4,
    kWorkOtherFolder = 8,
    kWorkKeepList = 0x20,
    kWorkStartUp = 0x80000000u,
};

// Reads (flags 1 and/or 2) or writes (neither) a work file, or the state
// file when path is none; see the flag words above. Returns 1 when the
// transfer took place (also for the start-up defaults), 0 when the file
// cannot be opened, is not a work file, or could not be written whole.
int TransferWorkFile(const char* path, uint32_t flags);

// The output folder of a first start (no state file): the user's desktop
// when its path holds only characters CP932 has and fits with a trailing
// backslash, else "C:\\". `desktop` is the wide path, or none when the
// system gave no desktop. Returns 1 when the desktop was taken.
int ChooseFirstOutputFolder(const wchar_t* desktop, char* folder);

// For tests: writes of work files fail once this many bytes have been
// written, as on a full disk (0: no limit).
void LimitWorkFileWrites(uint32_t bytes);
// For tests: no temporary file can be created beside a work file, as in a
// folder where the user may not create files (0: as usual).
void RefuseWorkFileTemporaries(int refuse);
