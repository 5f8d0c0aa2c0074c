// Finding an LZH archive after the program part of another tool's
// self-extracting program, by looking for a sound header at every offset (as
// lhasa and 7-Zip do): a method tag between dashes at offset 2, a header that
// parses with its checksum or CRC, and data that fits in the file.
#include "lzh.h"

#include <cstdlib>
#include <cstring>

namespace {

enum { SCAN_CHUNK = 32768, TAG_END = 7 };

// Follows the entries from pos: true when they reach the end of the file, or
// an end byte followed by nothing or by a few bytes of padding.
bool ReachesEnd(LzhReadAtFn readAt, void* context, uint64_t fileSize, uint64_t pos, uint8_t* header)
{
  for (;;) {
    if (pos == fileSize) return true;
    size_t want = fileSize - pos < (uint64_t)LZH_MAX_HEADER ? (size_t)(fileSize - pos) : (size_t)LZH_MAX_HEADER;
    if (!readAt(context, pos, header, want)) return false;
    LzhEntry e;
    size_t hs = 0;
    int r = LzhReadHeader(header, want, &e, &hs);
    if (r == LZH_HEADER_END) return fileSize - pos <= 16;
    if (r != LZH_HEADER_OK && r != LZH_HEADER_NAME_TOO_LONG) return false;
    if (e.packedSize > fileSize - pos - hs) return false;
    pos += hs + e.packedSize;
  }
}

}  // namespace

bool LzhFindArchive(LzhReadAtFn readAt, void* context, uint64_t fileSize, uint64_t* offset)
{
  uint8_t* chunk = (uint8_t*)malloc(SCAN_CHUNK + TAG_END);
  uint8_t* header = (uint8_t*)malloc(LZH_MAX_HEADER);
  bool found = false, haveFirst = false;
  uint64_t first = 0;
  uint64_t limit = fileSize < (uint64_t)LZH_SCAN_LIMIT ? fileSize : (uint64_t)LZH_SCAN_LIMIT;
  for (uint64_t at = 0; chunk && header && !found && at < limit; at += SCAN_CHUNK) {
    // a chunk and the bytes of a tag that starts at its end
    size_t n = fileSize - at < (uint64_t)(SCAN_CHUNK + TAG_END) ? (size_t)(fileSize - at) : (size_t)(SCAN_CHUNK + TAG_END);
    if (n < TAG_END || !readAt(context, at, chunk, n)) break;
    for (size_t i = 0; i + TAG_END <= n && i < SCAN_CHUNK && at + i < limit; i++) {
      const uint8_t* t = chunk + i + 2;
      if (t[0] != '-' || t[4] != '-' || LzhMethodFromTag(t) == LZH_METHOD_UNKNOWN) continue;
      uint64_t pos = at + i;
      size_t want = fileSize - pos < (uint64_t)LZH_MAX_HEADER ? (size_t)(fileSize - pos) : (size_t)LZH_MAX_HEADER;
      if (!readAt(context, pos, header, want)) continue;
      LzhEntry e;
      size_t hs = 0;
      int r = LzhReadHeader(header, want, &e, &hs);
      if (r != LZH_HEADER_OK && r != LZH_HEADER_NAME_TOO_LONG) continue;
      if (e.packedSize > fileSize - pos - hs) continue;
      if (!haveFirst) {
        haveFirst = true;
        first = pos;
      }
      if (ReachesEnd(readAt, context, fileSize, pos + hs + e.packedSize, header)) {
        *offset = pos;
        found = true;
        break;
      }
    }
  }
  free(chunk);
  free(header);
  if (!found && haveFirst) {
    *offset = first;
    found = true;
  }
  return found;
}
