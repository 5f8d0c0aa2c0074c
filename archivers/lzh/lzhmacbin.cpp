// MacBinary headers in MacLHA's entries: MacLHA stores each file of a level-1
// or level-2 archive (OS id 'm') as MacBinary, a 128-byte header with the
// Finder's name, the lengths of the data fork and the resource fork and the
// dates, then both forks, each padded to 128 bytes. Only the data fork is a
// file elsewhere; the header is recognised as lhasa recognises it.
#include "lzh.h"
#include "lzhinfo.h"

#include <cstring>

namespace {

enum {
  MB_VERSION = 0x00, MB_NAME_LEN = 0x01, MB_NAME = 0x02, MB_NAME_MAX = 63,
  MB_ZERO1 = 0x4A, MB_ZERO2 = 0x52, MB_DATA_LEN = 0x53, MB_RES_LEN = 0x57,
  MB_MODIFIED = 0x5F, MB_COMMENT_LEN = 0x63, MB_V2_DATA = 0x65
};
const uint32_t kMacEpochToUnix = 2082844800u;  // seconds from 1904 to 1970

uint32_t Be32(const uint8_t* p) { return (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | p[3]; }

bool Zero(const uint8_t* p, size_t n)
{
  for (size_t i = 0; i < n; i++)
    if (p[i]) return false;
  return true;
}

// The entry's time in seconds since 1970: its Unix time, or its MS-DOS time
// read as if it were UTC (the check below allows for any time zone).
int64_t EntrySeconds(const LzhEntryInfo* e)
{
  if (e->hasUnixTime) return e->unixTime;
  uint32_t t = e->dosTime;
  int year = 1980 + (int)(t >> 25), month = (int)(t >> 21) & 15, day = (int)(t >> 16) & 31;
  int hour = (int)(t >> 11) & 31, minute = (int)(t >> 5) & 63, second = (int)(t & 31) * 2;
  // days from 1970 to the date (civil calendar)
  int y = year - (month <= 2);
  int era = y / 400, yoe = y - era * 400;
  int doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  int64_t days = (int64_t)era * 146097 + doe - 719468;
  return days * 86400 + hour * 3600 + minute * 60 + second;
}

}  // namespace

bool LzhMacBinaryDataFork(const LzhEntryInfo* e, const uint8_t* head, uint64_t* dataForkSize)
{
  if (e->osId != 'm' || e->level < 1 || e->isFolder || e->isLink || e->originalSize < LZH_MACBINARY_HEADER)
    return false;
  if (head[MB_VERSION] || head[MB_ZERO1] || head[MB_ZERO2] || !Zero(head + MB_COMMENT_LEN, 2) ||
      !Zero(head + MB_V2_DATA, LZH_MACBINARY_HEADER - MB_V2_DATA))
    return false;
  // The Finder's name is the entry's file name (after its folders).
  size_t n = head[MB_NAME_LEN];
  if (n > MB_NAME_MAX || n == 0 || n > e->name.size() || !Zero(head + MB_NAME + n, MB_NAME_MAX - n)) return false;
  size_t start = e->name.size() - n;
  if (memcmp(e->name.data() + start, head + MB_NAME, n) != 0 || (start > 0 && e->name[start - 1] != '\\')) return false;
  // Header and forks, rounded up to 128 bytes, are the whole entry.
  uint64_t data = Be32(head + MB_DATA_LEN), res = Be32(head + MB_RES_LEN);
  if (((data + res + LZH_MACBINARY_HEADER + 127) & ~(uint64_t)127) != e->originalSize) return false;
  // Its modification time (local time since 1904) lies within a time zone of the entry's.
  uint32_t modified = Be32(head + MB_MODIFIED);
  if (modified < kMacEpochToUnix) return false;
  int64_t diff = (int64_t)(modified - kMacEpochToUnix) - EntrySeconds(e);
  if (diff < -14 * 3600 || diff > 14 * 3600) return false;
  *dataForkSize = data;
  return true;
}
