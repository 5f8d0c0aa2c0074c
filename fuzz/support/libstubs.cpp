// What the libraries' command handlers take from their Win32 layer, for the
// native fuzz programs: the local-time conversion of MS-DOS times (here UTC)
// and the stub program's bytes (a bare program image: the fuzz programs only
// read archives, they never make self-extracting ones).
#include <cstddef>
#include <cstdint>

#include "sfx/sfxwrite.h"
#include "unlha/unlhatime.h"

uint64_t DosTimeToFileTime(uint32_t dosTime) {
  // Days since 1980 are close enough for a time stamp nobody reads back.
  uint32_t year = (dosTime >> 25) & 0x7F, month = (dosTime >> 21) & 0x0F, day = (dosTime >> 16) & 0x1F;
  uint64_t days = year * 365ull + month * 31ull + day;
  return 119600064000000000ull + days * 864000000000ull;
}

namespace arc {

static const uint8_t kStub[64] = {'M', 'Z'};
const uint8_t* SfxStubData() { return kStub; }
size_t SfxStubSize() { return sizeof kStub; }

}  // namespace arc
