// -lh4- to -lh7- decoder: static Huffman blocks over a sliding window. Every
// table and code is checked, and the compressed data is never read past its size.
#include "lzh.h"
#include "lzhhuff.h"

#include <cstdlib>
#include <cstring>

namespace {

enum {
  FAST_BITS = 12,
  IN_BUFFER = 1 << 16,
  WINDOW = 1 << 16,                 // largest window, that of -lh7-
  OUT_SPAN = 1 << 18,               // bytes decoded between two flushes
  NO_SYMBOL = 0xFFFF
};

// Decoding table of one prefix code: a direct table for codes of up to
// FAST_BITS bits, canonical ranges for the longer ones.
struct Table {
  uint32_t fast[1 << FAST_BITS];   // symbol | length << 16; length above FAST_BITS: look further
  uint32_t first[LZH_MAX_CODE_BITS + 1];   // first code of each length
  uint16_t count[LZH_MAX_CODE_BITS + 1];
  uint16_t offset[LZH_MAX_CODE_BITS + 1];  // index into sorted of the first symbol of each length
  uint16_t sorted[LZH_NC];
};

struct Decoder {
  // input
  LzhReadFn read;
  void* readContext;
  uint64_t packedLeft;     // bytes not yet asked from read
  uint8_t in[IN_BUFFER];
  size_t inPos, inSize;
  uint64_t bitBuffer;      // bits not yet used, the next one in bit 63
  int bitCount;
  uint64_t zeroBytesFed;   // bytes supplied past the end of the data, as zeros

  Table cTable, ptTable, pTable;
  uint8_t cLen[LZH_NC];
  int np, pbit;
};

void FillBits(Decoder* d)
{
  while (d->bitCount <= 56) {
    if (d->inPos == d->inSize) {
      size_t want = d->packedLeft < IN_BUFFER ? (size_t)d->packedLeft : (size_t)IN_BUFFER;
      size_t got = want ? d->read(d->readContext, d->in, want) : 0;
      if (got > want) got = 0;
      if (want && got == 0) d->packedLeft = 0;  // the data ends early: zeros follow
      d->packedLeft -= got;
      d->inPos = 0;
      d->inSize = got;
      if (got == 0) {
        // past the end: zeros, counted so that a truncated stream is noticed
        d->zeroBytesFed++;
        d->bitCount += 8;
        continue;
      }
    }
    d->bitBuffer |= (uint64_t)d->in[d->inPos++] << (56 - d->bitCount);
    d->bitCount += 8;
  }
}

inline unsigned PeekBits(Decoder* d, int n) { return n ? (unsigned)(d->bitBuffer >> (64 - n)) : 0; }

inline void DropBits(Decoder* d, int n)
{
  d->bitBuffer <<= n;
  d->bitCount -= n;
  if (d->bitCount <= 32) FillBits(d);
}

inline unsigned GetBits(Decoder* d, int n)
{
  unsigned v = PeekBits(d, n);
  DropBits(d, n);
  return v;
}

// More than a few zero bytes beyond the data mean the data ended too early
// (the reader keeps up to 8 bytes ahead).
inline bool Overrun(const Decoder* d) { return d->zeroBytesFed * 8 > (uint64_t)d->bitCount + 8; }

// Builds the table for lengths[0..n); false unless the code is complete.
bool MakeTable(Table* t, const uint8_t* lengths, int n)
{
  memset(t->count, 0, sizeof t->count);
  for (int i = 0; i < n; i++) {
    if (lengths[i] > LZH_MAX_CODE_BITS) return false;
    t->count[lengths[i]]++;
  }
  t->count[0] = 0;
  uint32_t code = 0, kraft = 0;
  uint16_t index = 0;
  for (int len = 1; len <= LZH_MAX_CODE_BITS; len++) {
    t->first[len] = code;
    t->offset[len] = index;
    code = (code + t->count[len]) << 1;
    index += t->count[len];
    kraft += (uint32_t)t->count[len] << (LZH_MAX_CODE_BITS - len);
  }
  if (kraft != (1u << LZH_MAX_CODE_BITS)) return false;
  uint16_t next[LZH_MAX_CODE_BITS + 1];
  memcpy(next, t->offset, sizeof next);
  for (int i = 0; i < n; i++)
    if (lengths[i]) t->sorted[next[lengths[i]]++] = (uint16_t)i;
  for (int i = 0; i < (1 << FAST_BITS); i++) t->fast[i] = (uint32_t)(LZH_MAX_CODE_BITS + 1) << 16;
  for (int len = 1; len <= FAST_BITS; len++) {
    for (int k = 0; k < t->count[len]; k++) {
      uint32_t c = t->first[len] + k;
      uint32_t sym = t->sorted[t->offset[len] + k];
      uint32_t start = c << (FAST_BITS - len), span = 1u << (FAST_BITS - len);
      for (uint32_t j = 0; j < span; j++) t->fast[start + j] = sym | (uint32_t)len << 16;
    }
  }
  return true;
}

// A table that gives one symbol for no bits at all.
void MakeSingleTable(Table* t, unsigned symbol)
{
  for (int i = 0; i < (1 << FAST_BITS); i++) t->fast[i] = symbol;
}

inline unsigned DecodeSymbol(Decoder* d, const Table* t)
{
  uint32_t e = t->fast[PeekBits(d, FAST_BITS)];
  unsigned len = e >> 16;
  if (len <= FAST_BITS) {
    DropBits(d, len);
    return e & 0xFFFF;
  }
  unsigned bits = PeekBits(d, LZH_MAX_CODE_BITS);
  for (len = FAST_BITS + 1; len <= LZH_MAX_CODE_BITS; len++) {
    uint32_t c = bits >> (LZH_MAX_CODE_BITS - len);
    if (c - t->first[len] < t->count[len]) {
      DropBits(d, len);
      return t->sorted[t->offset[len] + c - t->first[len]];
    }
  }
  return NO_SYMBOL;  // cannot happen with a complete code
}

// Lengths of the code-length code (special 3) or of the position code (special -1).
bool ReadPtLengths(Decoder* d, int nn, int nbit, int special, Table* t)
{
  uint8_t len[LZH_NT];
  if (nn > LZH_NT) return false;
  int n = GetBits(d, nbit);
  if (n == 0) {
    unsigned c = GetBits(d, nbit);
    if ((int)c >= nn) return false;
    MakeSingleTable(t, c);
    return true;
  }
  if (n > nn) return false;
  int i = 0;
  while (i < n) {
    int c = PeekBits(d, 3);
    if (c == 7) {
      // 111 followed by a one bit for every further step, ended by a zero
      unsigned bits = PeekBits(d, LZH_MAX_CODE_BITS) << 3;
      while (bits & 0x8000) { c++; bits <<= 1; if (c > LZH_MAX_CODE_BITS) return false; }
      DropBits(d, c - 3);
    } else {
      DropBits(d, 3);
    }
    len[i++] = (uint8_t)c;
    if (i == special) {
      int z = GetBits(d, 2);
      while (z-- > 0 && i < nn) len[i++] = 0;
    }
  }
  while (i < nn) len[i++] = 0;
  return MakeTable(t, len, nn);
}

bool ReadCLengths(Decoder* d)
{
  int n = GetBits(d, LZH_CBIT);
  if (n == 0) {
    unsigned c = GetBits(d, LZH_CBIT);
    if (c >= LZH_NC) return false;
    MakeSingleTable(&d->cTable, c);
    return true;
  }
  if (n > LZH_NC) return false;
  int i = 0;
  while (i < n) {
    unsigned c = DecodeSymbol(d, &d->ptTable);
    if (c >= LZH_NT) return false;
    if (c <= 2) {
      int run = c == 0 ? 1 : c == 1 ? (int)GetBits(d, 4) + 3 : (int)GetBits(d, LZH_CBIT) + 20;
      while (run-- > 0 && i < n) d->cLen[i++] = 0;
    } else {
      d->cLen[i++] = (uint8_t)(c - 2);
    }
    if (Overrun(d)) return false;
  }
  while (i < LZH_NC) d->cLen[i++] = 0;
  return MakeTable(&d->cTable, d->cLen, LZH_NC);
}

}  // namespace

struct LzhDecoderMemory {
  Decoder decoder;
  uint8_t window[WINDOW + OUT_SPAN + LZH_MAX_MATCH];
};

LzhDecoderMemory* LzhNewDecoderMemory(void) { return (LzhDecoderMemory*)malloc(sizeof(LzhDecoderMemory)); }

void LzhFreeDecoderMemory(LzhDecoderMemory* memory) { free(memory); }

namespace {

int Decode(Decoder* d, uint8_t* window, size_t span, int method, uint64_t packedSize, uint64_t originalSize,
           LzhReadFn read, void* readContext, LzhWriteFn write, void* writeContext);

}  // namespace

int LzhDecode(int method, uint64_t packedSize, uint64_t originalSize, LzhReadFn read,
              void* readContext, LzhWriteFn write, void* writeContext)
{
  if (!LzhDictionaryBits(method)) return LZH_CODEC_BAD_DATA;
  if (originalSize == 0) return LZH_CODEC_OK;
  // Small entries get a small output span.
  size_t span = originalSize < OUT_SPAN ? (size_t)originalSize : (size_t)OUT_SPAN;
  Decoder* d = (Decoder*)malloc(sizeof(Decoder));
  uint8_t* window = (uint8_t*)malloc(WINDOW + span + LZH_MAX_MATCH);
  int result = d && window ? Decode(d, window, span, method, packedSize, originalSize, read, readContext, write,
                                    writeContext)
                           : LZH_CODEC_NO_MEMORY;
  free(window);
  free(d);
  return result;
}

int LzhDecodeIn(LzhDecoderMemory* memory, int method, uint64_t packedSize, uint64_t originalSize,
                LzhReadFn read, void* readContext, LzhWriteFn write, void* writeContext)
{
  if (!memory) return LzhDecode(method, packedSize, originalSize, read, readContext, write, writeContext);
  if (!LzhDictionaryBits(method)) return LZH_CODEC_BAD_DATA;
  if (originalSize == 0) return LZH_CODEC_OK;
  return Decode(&memory->decoder, memory->window, OUT_SPAN, method, packedSize, originalSize, read, readContext,
                write, writeContext);
}

namespace {

int Decode(Decoder* d, uint8_t* window, size_t span, int method, uint64_t packedSize, uint64_t originalSize,
           LzhReadFn read, void* readContext, LzhWriteFn write, void* writeContext)
{
  int dictBits = LzhDictionaryBits(method);
  // Tables are filled before they are read, so only the reader state is set.
  d->inPos = d->inSize = 0;
  d->bitBuffer = 0;
  d->bitCount = 0;
  d->zeroBytesFed = 0;
  d->read = read;
  d->readContext = readContext;
  d->packedLeft = packedSize;
  d->np = (method == LZH_METHOD_LH4 || method == LZH_METHOD_LH5) ? 14 : dictBits + 1;
  d->pbit = dictBits >= 15 ? 5 : 4;
  FillBits(d);

  // Output is decoded linearly after WINDOW bytes of history; matches that
  // reach before the start of the data see spaces, as in the original coder.
  // No distance reaches further back than 2^(np-1) bytes.
  size_t reach = (size_t)1 << (d->np - 1);
  if (reach > WINDOW) reach = WINDOW;
  memset(window + WINDOW - reach, ' ', reach);
  size_t pos = WINDOW;
  const size_t flushAt = WINDOW + span;
  uint64_t left = originalSize;
  unsigned blockLeft = 0;
  int result = LZH_CODEC_OK;
  while (left > 0) {
    if (blockLeft == 0) {
      blockLeft = GetBits(d, 16);
      if (blockLeft == 0) blockLeft = 65536;  // a stored 0 counts 65536 codes
      if (!ReadPtLengths(d, LZH_NT, LZH_TBIT, 3, &d->ptTable) || !ReadCLengths(d) ||
          !ReadPtLengths(d, d->np, d->pbit, -1, &d->pTable)) {
        result = Overrun(d) ? LZH_CODEC_TRUNCATED : LZH_CODEC_BAD_DATA;
        break;
      }
    }
    blockLeft--;
    unsigned c = DecodeSymbol(d, &d->cTable);
    if (c < 256) {
      window[pos++] = (uint8_t)c;
      left--;
    } else if (c < LZH_NC) {
      unsigned j = DecodeSymbol(d, &d->pTable);
      if (j >= (unsigned)d->np) { result = LZH_CODEC_BAD_DATA; break; }
      unsigned p = j <= 1 ? j : (1u << (j - 1)) + GetBits(d, j - 1);
      size_t length = c - 256 + LZH_MIN_MATCH;
      size_t distance = p + 1;
      if (distance > WINDOW) { result = LZH_CODEC_BAD_DATA; break; }
      if (length > left) length = (size_t)left;
      const uint8_t* from = window + pos - distance;
      uint8_t* to = window + pos;
      if (distance >= length) memcpy(to, from, length);
      else for (size_t k = 0; k < length; k++) to[k] = from[k];
      pos += length;
      left -= length;
    } else {
      result = LZH_CODEC_BAD_DATA;
      break;
    }
    if (Overrun(d)) { result = LZH_CODEC_TRUNCATED; break; }
    if (pos >= flushAt || left == 0) {
      if (!write(writeContext, window + WINDOW, pos - WINDOW)) { result = LZH_CODEC_STOPPED; break; }
      memmove(window, window + pos - WINDOW, WINDOW);
      pos = WINDOW;
    }
  }
  return result;
}

}  // namespace
