// The search for an LZH archive inside a program (archivers/lzh/lzhscan.cpp)
// on arbitrary data: every read it asks for lies inside the data, and the
// offset it finds is one where a sound header starts whose data fits.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "lzh.h"

namespace {

struct Data {
  const uint8_t* bytes;
  size_t size;
};

bool ReadAtFn(void* context, uint64_t pos, uint8_t* buffer, size_t size) {
  Data* d = (Data*)context;
  if (pos > d->size || size > d->size - pos) abort();
  memcpy(buffer, d->bytes + pos, size);
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Data d = {data, size};
  uint64_t offset = 0;
  if (!LzhFindArchive(ReadAtFn, &d, size, &offset)) return 0;
  if (offset >= size) abort();
  LzhEntry e;
  size_t hs = 0;
  int r = LzhReadHeader(data + offset, size - offset, &e, &hs);
  if (r != LZH_HEADER_OK && r != LZH_HEADER_NAME_TOO_LONG) abort();
  if (hs > size - offset || e.packedSize > size - offset - hs) abort();
  return 0;
}
