// -lh3- decoder (LHa 2.x "static Huffman 0"): blocks of codes over the 8 KiB
// window, each block headed by
//   16 bits   the number of codes in the block (0: 65536)
//   the code tree: for each of the 286 codes a bit, then (when set) 4 bits of
//              length - 1; when the first three codes have length 1 (which no
//              complete code allows), 9 bits name the one code of the block,
//              sent without bits
//   1 bit     1: the position tree follows, 4 bits of length for each of the
//              128 upper parts (the same first-three rule, then 7 bits);
//              0: the ready-made table of 8 KiB windows
// Codes are canonical: shorter first, equal lengths in symbol order.
#include "lzhlh23.h"

#include <cstdlib>

namespace {

using namespace lh23;

enum { MAX_BITS = 16, LENGTH_FIELD = 4, CODE_BITS = 9, POSITION_BITS = 7 };

// Length of the first position of each longer length in the ready-made table:
// positions 0: 2 bits, 1..2: 4, 3..5: 5, 6..12: 6, 13..30: 7, 31..77: 8, the rest 9.
const uint8_t kReadyMadeFirst = 2;
const uint8_t kReadyMadeSteps[] = {1, 1, 3, 6, 13, 31, 78};

struct Code {
  uint16_t count[MAX_BITS + 1];
  uint16_t sorted[CODES];
  int single;                   // the one symbol coded without bits, or -1
};

struct Lh3 {
  BitReader bits;
  Window window;
  Code c, p;
  uint8_t lengths[CODES];
};

// False unless lengths[0..n) make a complete prefix code.
bool MakeCode(Code* t, const uint8_t* lengths, int n)
{
  memset(t->count, 0, sizeof t->count);
  t->single = -1;
  for (int i = 0; i < n; i++) t->count[lengths[i]]++;
  t->count[0] = 0;
  uint32_t kraft = 0;
  uint16_t offset[MAX_BITS + 2] = {0};
  for (int len = 1; len <= MAX_BITS; len++) {
    kraft += (uint32_t)t->count[len] << (MAX_BITS - len);
    offset[len + 1] = (uint16_t)(offset[len] + t->count[len]);
  }
  if (kraft != (1u << MAX_BITS)) return false;
  for (int i = 0; i < n; i++)
    if (lengths[i]) t->sorted[offset[lengths[i]]++] = (uint16_t)i;
  return true;
}

void MakeSingle(Code* t, int symbol)
{
  memset(t->count, 0, sizeof t->count);
  t->single = symbol;
}

// Reads one code bit by bit against the canonical ranges; -1 for none.
int DecodeSymbol(BitReader* bits, const Code* t)
{
  if (t->single >= 0) return t->single;
  unsigned code = 0, first = 0, index = 0;
  for (int len = 1; len <= MAX_BITS; len++) {
    code |= bits->Bit();
    if (code - first < t->count[len]) return t->sorted[index + code - first];
    index += t->count[len];
    first = (first + t->count[len]) << 1;
    code <<= 1;
  }
  return -1;
}

bool ReadCodeTree(Lh3* h)
{
  for (int i = 0; i < CODES; i++) {
    h->lengths[i] = h->bits.Bit() ? (uint8_t)(h->bits.Bits(LENGTH_FIELD) + 1) : 0;
    if (i == 2 && h->lengths[0] == 1 && h->lengths[1] == 1 && h->lengths[2] == 1) {
      unsigned only = h->bits.Bits(CODE_BITS);
      if (only >= CODES) return false;
      MakeSingle(&h->c, (int)only);
      return true;
    }
  }
  return MakeCode(&h->c, h->lengths, CODES);
}

bool ReadPositionTree(Lh3* h)
{
  if (!h->bits.Bit()) {
    uint8_t len = kReadyMadeFirst;
    size_t step = 0;
    for (int i = 0; i < POSITIONS; i++) {
      while (step < sizeof kReadyMadeSteps && kReadyMadeSteps[step] == i) {
        len++;
        step++;
      }
      h->lengths[i] = len;
    }
    return MakeCode(&h->p, h->lengths, POSITIONS);
  }
  for (int i = 0; i < POSITIONS; i++) {
    h->lengths[i] = (uint8_t)h->bits.Bits(LENGTH_FIELD);
    if (i == 2 && h->lengths[0] == 1 && h->lengths[1] == 1 && h->lengths[2] == 1) {
      MakeSingle(&h->p, (int)h->bits.Bits(POSITION_BITS));
      return true;
    }
  }
  return MakeCode(&h->p, h->lengths, POSITIONS);
}

}  // namespace

int LzhDecodeLh3(uint64_t packedSize, uint64_t originalSize, LzhReadFn read, void* readContext,
                 LzhWriteFn write, void* writeContext)
{
  Lh3* h = (Lh3*)calloc(1, sizeof(Lh3));
  if (!h) return LZH_CODEC_NO_MEMORY;
  h->bits.Begin(read, readContext, packedSize);
  h->window.Begin(write, writeContext);
  int result = LZH_CODEC_OK;
  uint32_t blockLeft = 0;
  while (h->window.count < originalSize) {
    if (blockLeft == 0) {
      blockLeft = h->bits.Bits(16);
      if (blockLeft == 0) blockLeft = 65536;
      if (!ReadCodeTree(h) || !ReadPositionTree(h)) {
        result = h->bits.overrun ? LZH_CODEC_TRUNCATED : LZH_CODEC_BAD_DATA;
        break;
      }
    }
    blockLeft--;
    int c = DecodeSymbol(&h->bits, &h->c);
    if (c < 0) {
      result = h->bits.overrun ? LZH_CODEC_TRUNCATED : LZH_CODEC_BAD_DATA;
      break;
    }
    if (c == EXTRA_CODE) c += (int)h->bits.Bits(8);
    bool written;
    if (c < 256) {
      written = h->window.Put((uint8_t)c);
    } else {
      int p = DecodeSymbol(&h->bits, &h->p);
      unsigned length = (unsigned)c - MATCH_OFFSET;
      if (p < 0 || length > originalSize - h->window.count) {
        result = h->bits.overrun ? LZH_CODEC_TRUNCATED : LZH_CODEC_BAD_DATA;
        break;
      }
      unsigned distance = ((unsigned)p << 6) + h->bits.Bits(6) + 1;
      written = h->window.Copy(distance, length);
    }
    result = StepResult(written, h->bits);
    if (result != LZH_CODEC_OK) break;
  }
  if (result == LZH_CODEC_OK && !h->window.Flush()) result = LZH_CODEC_STOPPED;
  free(h);
  return result;
}
