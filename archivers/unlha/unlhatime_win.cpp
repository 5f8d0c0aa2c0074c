// MS-DOS local time stamps to UTC FILETIME through the Win32 time functions.
#include <windows.h>

#include "unlha/unlhatime.h"

uint64_t DosTimeToFileTime(uint32_t dosTime)
{
  FILETIME local, utc;
  if (!DosDateTimeToFileTime((WORD)(dosTime >> 16), (WORD)dosTime, &local)) return 0;
  if (!LocalFileTimeToFileTime(&local, &utc)) return 0;
  return ((uint64_t)utc.dwHighDateTime << 32) | utc.dwLowDateTime;
}
