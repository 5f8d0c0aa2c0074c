// Time conversion that needs the local time zone: the MS-DOS time stamps of
// header levels 0 and 1 are local times.
#pragma once
#include <cstdint>

// MS-DOS date (high word) and time (low word), local time, as a UTC FILETIME.
uint64_t DosTimeToFileTime(uint32_t dosTime);
