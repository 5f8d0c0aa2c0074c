// What the libraries' command handlers take from their Win32 layer, for the
// native fuzz programs: the local-time conversion of MS-DOS times (here UTC)
// and the stub program's bytes: the smallest PE image that the archive
// locator takes (a DOS header, the PE signature and file header, one empty
// section), so that a program made by `s` can be read back by `j`.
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

static const uint8_t* Stub() {
  static uint8_t stub[128];
  stub[0] = 'M';
  stub[1] = 'Z';
  stub[0x3C] = 0x40;  // e_lfanew: the PE header follows the DOS header
  const uint8_t pe[] = {'P', 'E', 0, 0, 0x4C, 0x01, 1, 0};  // i386, one section; its table ends at 0x80
  for (size_t i = 0; i < sizeof pe; i++) stub[0x40 + i] = pe[i];
  return stub;
}
const uint8_t* SfxStubData() { return Stub(); }
size_t SfxStubSize() { return 128; }

}  // namespace arc
