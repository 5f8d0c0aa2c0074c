// -lh2- and -lh3- (LHarc/LHa 2.x): an 8 KiB sliding window whose codes are
// coded by an adaptive Huffman tree (-lh2-) or by static Huffman trees sent per
// block (-lh3-). Both share the code alphabet: 286 codes, 0..255 a byte, 256..284
// a match of 3..31 bytes, 285 followed by 8 bits for a match of 32..287 bytes;
// a match's position is 7 coded bits and 6 plain ones (distance 1..8192).
// The bit reader and the window below are shared by lzhlh2.cpp and lzhlh3.cpp.
#pragma once
#include <cstdint>
#include <cstring>

#include "lzh.h"

int LzhDecodeLh2(uint64_t packedSize, uint64_t originalSize, LzhReadFn read, void* readContext,
                 LzhWriteFn write, void* writeContext);
int LzhDecodeLh3(uint64_t packedSize, uint64_t originalSize, LzhReadFn read, void* readContext,
                 LzhWriteFn write, void* writeContext);

namespace lh23 {

enum {
  WINDOW = 1 << 13,
  CODES = 286,              // N1: the code alphabet
  EXTRA_CODE = CODES - 1,   // the code followed by 8 more length bits
  MATCH_OFFSET = 253,       // code - 253 = match length
  POSITIONS = 128,          // upper 7 bits of a position
  IN_BUFFER = 4096
};

// Bits most significant first, never asking read for more than the packed size.
// Past the end it gives zeros and counts them: such a stream is truncated.
struct BitReader {
  LzhReadFn read;
  void* context;
  uint64_t packedLeft;
  uint8_t in[IN_BUFFER];
  size_t inPos, inSize;
  uint32_t byte;
  int bitsLeft;             // bits of byte not yet used
  bool overrun;             // a bit beyond the data was asked for

  void Begin(LzhReadFn r, void* c, uint64_t packed)
  {
    read = r;
    context = c;
    packedLeft = packed;
    inPos = inSize = 0;
    byte = 0;
    bitsLeft = 0;
    overrun = false;
  }
  unsigned Bit()
  {
    if (bitsLeft == 0) {
      if (inPos == inSize) {
        size_t want = packedLeft < IN_BUFFER ? (size_t)packedLeft : (size_t)IN_BUFFER;
        size_t got = want ? read(context, in, want) : 0;
        if (got > want) got = 0;
        packedLeft = got ? packedLeft - got : 0;
        inPos = 0;
        inSize = got;
        if (got == 0) {
          overrun = true;
          return 0;
        }
      }
      byte = in[inPos++];
      bitsLeft = 8;
    }
    bitsLeft--;
    return (byte >> bitsLeft) & 1;
  }
  unsigned Bits(int n)
  {
    unsigned v = 0;
    while (n-- > 0) v = (v << 1) | Bit();
    return v;
  }
};

// The sliding window, handed to write each time it fills and at the end.
// Before the data it holds spaces, as the original coders start it.
struct Window {
  uint8_t text[WINDOW];
  unsigned loc;
  uint64_t count;           // bytes decoded so far
  LzhWriteFn write;
  void* context;

  void Begin(LzhWriteFn w, void* c)
  {
    memset(text, ' ', sizeof text);
    loc = 0;
    count = 0;
    write = w;
    context = c;
  }
  bool Put(uint8_t b)
  {
    text[loc++] = b;
    count++;
    if (loc < WINDOW) return true;
    loc = 0;
    return write(context, text, WINDOW);
  }
  // Copies length bytes from distance back (1..WINDOW).
  bool Copy(unsigned distance, unsigned length)
  {
    unsigned from = (loc - distance) & (WINDOW - 1);
    while (length-- > 0) {
      if (!Put(text[from])) return false;
      from = (from + 1) & (WINDOW - 1);
    }
    return true;
  }
  bool Flush() { return loc == 0 || write(context, text, loc); }
};

// What one decoded literal or match leaves: LZH_CODEC_STOPPED when the window
// could not be written, LZH_CODEC_TRUNCATED when it took bits past the data,
// else LZH_CODEC_OK (decoding goes on).
inline int StepResult(bool written, const BitReader& bits)
{
  if (!written) return LZH_CODEC_STOPPED;
  return bits.overrun ? LZH_CODEC_TRUNCATED : LZH_CODEC_OK;
}

}  // namespace lh23
