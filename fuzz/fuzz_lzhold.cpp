// The decoders of the older methods (lhasa's, through archivers/lzh/lzhold.cpp,
// and our own -lh2- and -lh3-) on arbitrary packed data: the first byte picks the method, the next three
// the original size (the low 18 bits: up to 256 KiB), the rest is the packed
// data. The adapter never asks for more than the packed size, writes exactly
// the original size when it succeeds and never more, and ends with one of its
// result values.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "lzhold.h"

namespace {

struct Source {
  const uint8_t* data;
  size_t size, at;
};

size_t ReadFn(void* context, uint8_t* buffer, size_t size) {
  Source* s = (Source*)context;
  if (size > s->size - s->at) abort();  // asked past the packed size
  memcpy(buffer, s->data + s->at, size);
  s->at += size;
  return size;
}

struct Sink {
  uint64_t written, limit;
};

bool WriteFn(void* context, const uint8_t* data, size_t size) {
  Sink* s = (Sink*)context;
  if (size && !data) abort();
  s->written += size;
  if (s->written > s->limit) abort();
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  static const char* const kTags[] = {"-lh1-", "-lhx-", "-lz5-", "-lzs-", "-pm0-", "-pm1-", "-pm2-", "-lh2-",
                                      "-lh3-"};
  const uint8_t* tag = (const uint8_t*)kTags[data[0] % 9];
  uint64_t original = (data[1] | (data[2] << 8) | (uint32_t(data[3]) << 16)) & 0x3FFFF;
  Source src = {data + 4, size - 4, 0};
  Sink sink = {0, original};
  int r = LzhDecodeOld(tag, src.size, original, ReadFn, &src, WriteFn, &sink);
  if (r < LZH_CODEC_OK || r > LZH_CODEC_TOO_LARGE) abort();
  if (r == LZH_CODEC_OK && sink.written != original) abort();
  return 0;
}
