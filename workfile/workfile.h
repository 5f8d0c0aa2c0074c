// Work files (*.QBQ) and the state file beside the program.
#pragma once
#include <stdint.h>

// Flag words of TransferWorkFile.
enum : uint32_t {
    kWorkReadSettings = 1,
    kWorkReadLists = 2,
    kWorkMerge = 4,
    kWorkOtherFolder = 8,
    kWorkStartUp = 0x80000000u,
};

int TransferWorkFile(const char* path, uint32_t flags);
