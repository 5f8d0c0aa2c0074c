// The byte input that the LZMA SDK's PPMd range decoders pull from: one
// byte at a time out of a Feed, 0 past the end with the overrun remembered.
#pragma once
#include <7zTypes.h>

#include "sevenz/coder.h"

namespace sz {

struct PpmdInput {
  IByteIn vt;
  Feed* feed;
  bool overrun = false, failed = false;
  std::string error;
  explicit PpmdInput(Feed* f) : feed(f) { vt.Read = ReadByte; }
  static Byte ReadByte(IByteInPtr pp) {
    PpmdInput* in = (PpmdInput*)pp;
    Feed& f = *in->feed;
    if (f.n == 0 && !in->failed && !f.ended && !f.Fill(&in->error)) in->failed = true;
    if (f.n == 0) {
      in->overrun = true;
      return 0;
    }
    Byte b = *f.p;
    f.Use(1);
    return b;
  }
};

// Model memory allowed for a stream of outSize bytes. The model grows with
// what it has decoded, and 7-Zip's encoders never declare more than 16 times
// the input (at least 64 KiB); beyond 64 times the output, and beyond 256 MiB
// for small streams, a declared size is refused rather than allocated.
inline uint64_t PpmdMemoryLimit(uint64_t outSize) {
  uint64_t limit = outSize > (kMaxDecoderMemory >> 6) ? kMaxDecoderMemory : outSize << 6;
  return limit < (256u << 20) ? 256u << 20 : limit;
}

}  // namespace sz
