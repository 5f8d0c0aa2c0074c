// The -lh4- to -lh7- decoder on arbitrary packed data: the first byte picks
// the method, the next three the original size (the low 18 bits: up to
// 256 KiB, four times the largest window, so that matches reach across the
// whole window and runs stay fast); the rest is the packed data. The decoder never asks for more than the packed size,
// writes exactly the original size when it succeeds and never more, and
// ends with one of its result values.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "lzh.h"

namespace {

struct Source {
  const uint8_t* data;
  size_t size, at;
};

size_t ReadFn(void* context, uint8_t* buffer, size_t size) {
  Source* s = (Source*)context;
  size_t n = s->size - s->at < size ? s->size - s->at : size;
  memcpy(buffer, s->data + s->at, n);
  s->at += n;
  return n;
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
  static const int kMethods[] = {LZH_METHOD_LH4, LZH_METHOD_LH5, LZH_METHOD_LH6, LZH_METHOD_LH7};
  int method = kMethods[data[0] & 3];
  uint64_t original = (data[1] | (data[2] << 8) | (uint32_t(data[3]) << 16)) & 0x3FFFF;
  Source src = {data + 4, size - 4, 0};
  Sink sink = {0, original};
  int r = LzhDecode(method, src.size, original, ReadFn, &src, WriteFn, &sink);
  if (r < LZH_CODEC_OK || r > LZH_CODEC_TOO_LARGE) abort();
  if (src.at > src.size) abort();
  if (r == LZH_CODEC_OK && sink.written != original) abort();
  return 0;
}
