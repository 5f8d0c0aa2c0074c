// LZH headers one after another, as a reader walks an archive: each header
// parsed stays inside the bytes given, its name is terminated and bounded,
// and the walk moves forward until the end byte, the end of the data or a
// refusal. Each level-0 and level-1 header gets the checksum of its bytes
// first, so that mutations reach the fields behind the checksum.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "lzh.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> bytes(data, data + size);  // exactly sized
  LzhLooksLikeHeader(bytes.data(), bytes.size());
  size_t at = 0;
  for (int count = 0; at < bytes.size() && count < 1000; ++count) {
    uint8_t* h = bytes.data() + at;
    size_t left = bytes.size() - at;
    if (left > 21 && h[20] <= 1 && size_t(h[0]) + 2 <= left) {
      uint8_t sum = 0;
      for (size_t i = 2; i < size_t(h[0]) + 2; i++) sum = uint8_t(sum + h[i]);
      h[1] = sum;
    }
    LzhEntry e;
    size_t headerSize = 0;
    int r = LzhReadHeader(bytes.data() + at, bytes.size() - at, &e, &headerSize);
    if (r != LZH_HEADER_OK) {
      if (r < LZH_HEADER_OK || r > LZH_HEADER_NAME_TOO_LONG) abort();
      break;
    }
    if (headerSize == 0 || headerSize > bytes.size() - at) abort();
    if (e.nameSize > LZH_MAX_NAME || e.name[e.nameSize] != 0 || strlen(e.name) > e.nameSize) abort();
    if (e.level < 0 || e.level > 3) abort();
    if (e.isLink && (e.isFolder || e.nameSize + 1 + e.linkTargetSize > LZH_MAX_NAME ||
                     e.name[e.nameSize + 1 + e.linkTargetSize] != 0))
      abort();
    LzhDictionaryBits(e.method);
    LzhMethodTag(e.method);
    at += headerSize;
    if (e.packedSize > bytes.size() - at) break;  // the data runs past the archive
    at += size_t(e.packedSize);
  }
  return 0;
}
