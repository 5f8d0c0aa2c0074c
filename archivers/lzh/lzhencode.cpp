// -lh4- to -lh7- encoder: LZ77 with hash chains and lazy matching, static
// Huffman blocks with code lengths limited to 16 bits.
#include "lzh.h"
#include "lzhhuff.h"

#include <cstdlib>
#include <cstring>
#ifdef LZH_TUNE
#include <cstdio>
static int tuneFar = 4096, tuneBlock = 65535;
#endif

namespace {
#ifdef LZH_TUNE
#define TOO_FAR tuneFar
#define BLOCK_LIMIT tuneBlock
#else
#define TOO_FAR 4096
#define BLOCK_LIMIT BLOCK_CODES
#endif

enum {
  HASH_BITS = 16,
  HASH_SIZE = 1 << HASH_BITS,
  INPUT_CHUNK = 1 << 20,           // bytes read ahead beyond the window
  MIN_LOOKAHEAD = LZH_MAX_MATCH + LZH_MIN_MATCH + 1,
  BLOCK_CODES = 65535,             // codes per Huffman block at most (the format allows 65535)
  SEGMENT_CODES = 4096,            // codes between two decisions on ending a block
  OUT_BUFFER = 1 << 16,
  NIL = -1
};

// Match finder settings: how long to search and when a match is good enough.
struct MatchParams {
  int maxChain;     // chain links followed per search
  int goodLength;   // a previous match this long quarters the search for a better one
  int maxLazy;      // no lazy search after a match this long
  int niceLength;   // stop searching at a match this long
};

struct Encoder {
  // parameters of the method
  int dictBits;
  int32_t maxDistance;
  int np, pbit;
  MatchParams params;

  // input: buffer positions are relative to its start; prev is a ring of 2 windows
  uint8_t* window;
  int32_t windowCapacity;
  int32_t filled;        // bytes in window
  int32_t pos;           // current position
  bool inputEnd;
  int32_t* head;
  int32_t* prev;
  int32_t prevMask;
  LzhReadFn read;
  void* readContext;
  uint64_t originalSize;
  uint16_t crc;

  // block of codes: literal or length symbol and, for matches, the position value
  uint16_t* codes;
  uint16_t* positions;
  int codeCount;          // codes buffered: the open block, then the current segment
  int blockCount;         // codes of the open block
  uint32_t cFreq[LZH_NC]; // frequencies in the open block
  uint32_t pFreq[LZH_MAX_NP];
  uint32_t segCFreq[LZH_NC];  // frequencies in the current segment
  uint32_t segPFreq[LZH_MAX_NP];
  uint64_t blockBits;     // estimated size of the open block

  // output
  uint8_t out[OUT_BUFFER];
  size_t outSize;
  uint64_t packedSize;
  uint64_t limit;
  uint32_t bitBuffer;
  int bitCount;
  LzhWriteFn write;
  void* writeContext;
  int failure;
};

bool FlushOutput(Encoder* e)
{
  if (e->outSize == 0) return true;
  e->packedSize += e->outSize;
  if (e->limit && e->packedSize >= e->limit) { e->failure = LZH_CODEC_TOO_LARGE; return false; }
  if (!e->write(e->writeContext, e->out, e->outSize)) { e->failure = LZH_CODEC_STOPPED; return false; }
  e->outSize = 0;
  return true;
}

// Writes the low n bits of v (n <= 16), most significant first.
inline void PutBits(Encoder* e, int n, unsigned v)
{
  e->bitBuffer = (e->bitBuffer << n) | (v & ((1u << n) - 1));
  e->bitCount += n;
  while (e->bitCount >= 8) {
    e->bitCount -= 8;
    e->out[e->outSize++] = (uint8_t)(e->bitBuffer >> e->bitCount);
    if (e->outSize == OUT_BUFFER && !FlushOutput(e)) e->outSize = 0;
  }
}

int PositionSymbol(unsigned p)
{
  int j = 0;
  while (p) { j++; p >>= 1; }
  return j;
}

// Code-length symbols for the literal/length lengths: 0 one zero, 1 a run of
// 3..18 zeros, 2 a run of 20..531 zeros, k + 2 a length k.
void CountLengthFreq(const uint8_t* cLen, uint32_t* tFreq)
{
  memset(tFreq, 0, LZH_NT * sizeof *tFreq);
  int n = LZH_NC;
  while (n > 0 && cLen[n - 1] == 0) n--;
  int i = 0;
  while (i < n) {
    int k = cLen[i++];
    if (k == 0) {
      int count = 1;
      while (i < n && cLen[i] == 0) { i++; count++; }
      if (count <= 2) tFreq[0] += count;
      else if (count <= 18) tFreq[1]++;
      else if (count == 19) { tFreq[0]++; tFreq[1]++; }
      else tFreq[2]++;
    } else {
      tFreq[k + 2]++;
    }
  }
}

// Lengths of the code-length code or of the position code: a count, then each
// length in 3 bits, or for 7 and more as (k - 4) one bits after 111 and a zero.
void WritePtLengths(Encoder* e, const uint8_t* len, int n, int nbit, int special)
{
  while (n > 0 && len[n - 1] == 0) n--;
  PutBits(e, nbit, n);
  int i = 0;
  while (i < n) {
    int k = len[i++];
    if (k <= 6) PutBits(e, 3, k);
    else PutBits(e, k - 3, (1u << (k - 3)) - 2);
    if (i == special) {
      while (i < 6 && len[i] == 0) i++;
      PutBits(e, 2, (i - 3) & 3);
    }
  }
}

void WriteCLengths(Encoder* e, const uint8_t* cLen, const uint8_t* tLen, const uint16_t* tCode)
{
  int n = LZH_NC;
  while (n > 0 && cLen[n - 1] == 0) n--;
  PutBits(e, LZH_CBIT, n);
  int i = 0;
  while (i < n) {
    int k = cLen[i++];
    if (k == 0) {
      int count = 1;
      while (i < n && cLen[i] == 0) { i++; count++; }
      if (count <= 2) {
        for (int j = 0; j < count; j++) PutBits(e, tLen[0], tCode[0]);
      } else if (count <= 18) {
        PutBits(e, tLen[1], tCode[1]);
        PutBits(e, 4, count - 3);
      } else if (count == 19) {
        PutBits(e, tLen[0], tCode[0]);
        PutBits(e, tLen[1], tCode[1]);
        PutBits(e, 4, 15);
      } else {
        PutBits(e, tLen[2], tCode[2]);
        PutBits(e, LZH_CBIT, count - 20);
      }
    } else {
      PutBits(e, tLen[k + 2], tCode[k + 2]);
    }
  }
}

// Writes the open block (its size, the three tables, the codes) and moves the
// codes of the current segment to the front of the buffer.
void SendBlock(Encoder* e)
{
  if (e->blockCount == 0) return;
  uint8_t cLen[LZH_NC], tLen[LZH_NT], pLen[LZH_MAX_NP];
  uint16_t cCode[LZH_NC], tCode[LZH_NT], pCode[LZH_MAX_NP];
  uint32_t tFreq[LZH_NT];

  PutBits(e, 16, e->blockCount);
  int cUsed = LzhBuildLengths(e->cFreq, LZH_NC, LZH_MAX_CODE_BITS, cLen);
  if (cUsed > 1) {
    LzhMakeCodes(cLen, LZH_NC, cCode);
    CountLengthFreq(cLen, tFreq);
    int tUsed = LzhBuildLengths(tFreq, LZH_NT, LZH_MAX_CODE_BITS, tLen);
    if (tUsed > 1) {
      LzhMakeCodes(tLen, LZH_NT, tCode);
      WritePtLengths(e, tLen, LZH_NT, LZH_TBIT, 3);
    } else {
      int only = 0;
      while (!tFreq[only]) only++;
      memset(tCode, 0, sizeof tCode);
      PutBits(e, LZH_TBIT, 0);
      PutBits(e, LZH_TBIT, only);
    }
    WriteCLengths(e, cLen, tLen, tCode);
  } else {
    int only = 0;
    while (!e->cFreq[only]) only++;
    memset(cCode, 0, sizeof cCode);
    PutBits(e, LZH_TBIT, 0);
    PutBits(e, LZH_TBIT, 0);
    PutBits(e, LZH_CBIT, 0);
    PutBits(e, LZH_CBIT, only);
  }
  int pUsed = LzhBuildLengths(e->pFreq, e->np, LZH_MAX_CODE_BITS, pLen);
  if (pUsed > 1) {
    LzhMakeCodes(pLen, e->np, pCode);
    WritePtLengths(e, pLen, e->np, e->pbit, -1);
  } else {
    int only = 0;
    while (only < e->np - 1 && !e->pFreq[only]) only++;
    if (pUsed == 0) only = 0;
    memset(pCode, 0, sizeof pCode);
    PutBits(e, e->pbit, 0);
    PutBits(e, e->pbit, only);
  }
  for (int i = 0; i < e->blockCount && !e->failure; i++) {
    unsigned c = e->codes[i];
    PutBits(e, cLen[c], cCode[c]);
    if (c >= 256) {
      unsigned p = e->positions[i];
      int j = PositionSymbol(p);
      PutBits(e, pLen[j], pCode[j]);
      if (j > 1) PutBits(e, j - 1, p);
    }
  }
  int rest = e->codeCount - e->blockCount;
  memmove(e->codes, e->codes + e->blockCount, rest * sizeof *e->codes);
  memmove(e->positions, e->positions + e->blockCount, rest * sizeof *e->positions);
  e->codeCount = rest;
  e->blockCount = 0;
  memset(e->cFreq, 0, sizeof e->cFreq);
  memset(e->pFreq, 0, sizeof e->pFreq);
}

// Bits of the table of a position code or of the code-length code.
uint64_t PtLengthBits(const uint8_t* len, int n, int nbit, int special)
{
  while (n > 0 && len[n - 1] == 0) n--;
  uint64_t bits = nbit;
  for (int i = 0; i < n;) {
    int k = len[i++];
    bits += k <= 6 ? 3 : k - 3;
    if (i == special) {
      while (i < 6 && len[i] == 0) i++;
      bits += 2;
    }
  }
  return bits;
}

// Size in bits of a block with these frequencies, tables included, as SendBlock
// would write it.
uint64_t BlockBits(const Encoder* e, const uint32_t* cFreq, const uint32_t* pFreq)
{
  uint8_t cLen[LZH_NC], tLen[LZH_NT], pLen[LZH_MAX_NP];
  uint32_t tFreq[LZH_NT];
  uint64_t bits = 16;
  int cUsed = LzhBuildLengths(cFreq, LZH_NC, LZH_MAX_CODE_BITS, cLen);
  if (cUsed > 1) {
    CountLengthFreq(cLen, tFreq);
    int tUsed = LzhBuildLengths(tFreq, LZH_NT, LZH_MAX_CODE_BITS, tLen);
    bits += tUsed > 1 ? PtLengthBits(tLen, LZH_NT, LZH_TBIT, 3) : 2 * LZH_TBIT;
    bits += LZH_CBIT + tFreq[1] * 4 + tFreq[2] * LZH_CBIT;
    for (int i = 0; i < LZH_NT; i++) bits += (uint64_t)tFreq[i] * tLen[i];
    for (int i = 0; i < LZH_NC; i++) bits += (uint64_t)cFreq[i] * cLen[i];
  } else {
    bits += 2 * LZH_TBIT + 2 * LZH_CBIT;
  }
  int pUsed = LzhBuildLengths(pFreq, e->np, LZH_MAX_CODE_BITS, pLen);
  bits += pUsed > 1 ? PtLengthBits(pLen, e->np, e->pbit, -1) : 2 * e->pbit;
  for (int j = 0; j < e->np; j++) bits += (uint64_t)pFreq[j] * (pLen[j] + (j > 1 ? j - 1 : 0));
  return bits;
}

// Ends a segment of codes: it joins the open block, or starts a new block when
// two blocks cost less than one (the statistics of the data changed).
void EndSegment(Encoder* e)
{
  int segCount = e->codeCount - e->blockCount;
  if (segCount == 0) return;
  uint64_t segBits = BlockBits(e, e->segCFreq, e->segPFreq);
  bool split = false;
  uint64_t joinedBits = 0;
  if (e->blockCount > 0) {
    if (e->blockCount + segCount > BLOCK_LIMIT) {
      split = true;
    } else {
      uint32_t c[LZH_NC], p[LZH_MAX_NP];
      for (int i = 0; i < LZH_NC; i++) c[i] = e->cFreq[i] + e->segCFreq[i];
      for (int i = 0; i < LZH_MAX_NP; i++) p[i] = e->pFreq[i] + e->segPFreq[i];
      joinedBits = BlockBits(e, c, p);
      split = e->blockBits + segBits < joinedBits;
    }
  }
  if (split) {
    SendBlock(e);
    joinedBits = segBits;
  } else if (e->blockCount == 0) {
    joinedBits = segBits;
  }
  for (int i = 0; i < LZH_NC; i++) e->cFreq[i] += e->segCFreq[i];
  for (int i = 0; i < LZH_MAX_NP; i++) e->pFreq[i] += e->segPFreq[i];
  memset(e->segCFreq, 0, sizeof e->segCFreq);
  memset(e->segPFreq, 0, sizeof e->segPFreq);
  e->blockCount = e->codeCount;
  e->blockBits = joinedBits;
}

inline void EmitLiteral(Encoder* e, unsigned c)
{
  e->codes[e->codeCount++] = (uint16_t)c;
  e->segCFreq[c]++;
  if (e->codeCount - e->blockCount == SEGMENT_CODES) EndSegment(e);
}

inline void EmitMatch(Encoder* e, int length, int distance)
{
  unsigned c = 256 + length - LZH_MIN_MATCH;
  unsigned p = distance - 1;
  e->codes[e->codeCount] = (uint16_t)c;
  e->positions[e->codeCount++] = (uint16_t)p;
  e->segCFreq[c]++;
  e->segPFreq[PositionSymbol(p)]++;
  if (e->codeCount - e->blockCount == SEGMENT_CODES) EndSegment(e);
}

inline uint32_t Hash3(const uint8_t* p)
{
  uint32_t v = ((uint32_t)p[0] << 16) | ((uint32_t)p[1] << 8) | p[2];
  return (v * 2654435761u) >> (32 - HASH_BITS);
}

inline void InsertString(Encoder* e, int32_t at)
{
  uint32_t h = Hash3(e->window + at);
  e->prev[at & e->prevMask] = e->head[h];
  e->head[h] = at;
}

// Moves the window down so that the current position keeps its history, and
// reads more input. Positions in head and prev move with it; returns by how
// much positions moved.
int32_t FillWindow(Encoder* e)
{
  if (e->inputEnd) return 0;
  int32_t delta = 0;
  int32_t window = e->maxDistance + 1;
  if (e->pos > 2 * window + INPUT_CHUNK / 2) {
    // shift by a multiple of the prev ring so ring slots stay in place
    delta = (e->pos - window) & ~e->prevMask;
    memmove(e->window, e->window + delta, e->filled - delta);
    e->filled -= delta;
    e->pos -= delta;
    for (int i = 0; i < HASH_SIZE; i++) e->head[i] = e->head[i] >= delta ? e->head[i] - delta : NIL;
    for (int i = 0; i <= e->prevMask; i++) e->prev[i] = e->prev[i] >= delta ? e->prev[i] - delta : NIL;
  }
  while (e->filled < e->windowCapacity) {
    size_t got = e->read(e->readContext, e->window + e->filled, e->windowCapacity - e->filled);
    if (got == 0) { e->inputEnd = true; break; }
    e->crc = LzhCrc16(e->crc, e->window + e->filled, got);
    e->filled += (int32_t)got;
    e->originalSize += got;
  }
  return delta;
}

// Longest match at pos among the chain from candidate; returns its length and
// sets *matchAt. Only matches longer than prevLength count.
inline int LongestMatch(Encoder* e, int32_t candidate, int prevLength, int32_t* matchAt)
{
  const uint8_t* w = e->window;
  const int32_t pos = e->pos;
  int maxLen = e->filled - pos;
  if (maxLen > LZH_MAX_MATCH) maxLen = LZH_MAX_MATCH;
  int best = prevLength;
  int chain = e->params.maxChain;
  if (prevLength >= e->params.goodLength) chain >>= 2;
  int nice = e->params.niceLength < maxLen ? e->params.niceLength : maxLen;
  const int32_t limit = pos - e->maxDistance;
  const uint8_t* scan = w + pos;
  while (candidate >= limit && candidate >= 0 && chain-- > 0) {
    const uint8_t* m = w + candidate;
    if (m[best] == scan[best] && m[0] == scan[0] && m[1] == scan[1]) {
      int len = 2;
      while (len < maxLen && m[len] == scan[len]) len++;
      if (len > best) {
        best = len;
        *matchAt = candidate;
        if (len >= nice) break;
      }
    }
    candidate = e->prev[candidate & e->prevMask];
  }
  return best;
}

// Lazy evaluation: a match is taken only when the match at the next position is
// not longer; far matches of minimum length are dropped as they cost more than
// the literals.
void Compress(Encoder* e)
{
  int prevLength = LZH_MIN_MATCH - 1;
  int32_t prevMatch = 0;
  bool literalPending = false;
  for (;;) {
    if (e->filled - e->pos < MIN_LOOKAHEAD) {
      prevMatch -= FillWindow(e);
      if (e->pos >= e->filled) break;
    }
    if (e->failure) return;
    int32_t matchAt = 0;
    int matchLength = LZH_MIN_MATCH - 1;
    if (e->filled - e->pos >= LZH_MIN_MATCH) {
      uint32_t h = Hash3(e->window + e->pos);
      int32_t candidate = e->head[h];
      e->prev[e->pos & e->prevMask] = candidate;
      e->head[h] = e->pos;
      if (candidate != NIL && prevLength < e->params.maxLazy) {
        matchLength = LongestMatch(e, candidate, LZH_MIN_MATCH - 1, &matchAt);
        if (matchLength == LZH_MIN_MATCH && e->pos - matchAt > TOO_FAR) matchLength = LZH_MIN_MATCH - 1;
      }
    }
    if (prevLength >= LZH_MIN_MATCH && matchLength <= prevLength) {
      // the match that started at pos - 1 wins
      EmitMatch(e, prevLength, e->pos - 1 - prevMatch);
      int32_t end = e->pos - 1 + prevLength;
      int32_t insertEnd = e->filled - LZH_MIN_MATCH;
      for (int32_t at = e->pos + 1; at < end; at++)
        if (at <= insertEnd) InsertString(e, at);
      e->pos = end;
      literalPending = false;
      prevLength = LZH_MIN_MATCH - 1;
    } else {
      if (literalPending) EmitLiteral(e, e->window[e->pos - 1]);
      literalPending = true;
      prevLength = matchLength;
      prevMatch = matchAt;
      e->pos++;
    }
  }
  if (literalPending) EmitLiteral(e, e->window[e->pos - 1]);
}

void SetParams(Encoder* e, int method)
{
  e->dictBits = LzhDictionaryBits(method);
  e->maxDistance = (1 << e->dictBits) - 1;
  e->np = (method == LZH_METHOD_LH4 || method == LZH_METHOD_LH5) ? 14 : e->dictBits + 1;
  e->pbit = e->dictBits >= 15 ? 5 : 4;
  e->params = MatchParams{256, 16, 32, 192};
#ifdef LZH_TUNE
  if (getenv("LZH_P")) sscanf(getenv("LZH_P"), "%d,%d,%d,%d,%d,%d", &e->params.maxChain, &e->params.goodLength, &e->params.maxLazy, &e->params.niceLength, &tuneFar, &tuneBlock);
#endif
}

}  // namespace

int LzhEncode(int method, LzhReadFn read, void* readContext, LzhWriteFn write,
              void* writeContext, uint64_t limit, uint64_t* originalSize,
              uint64_t* packedSize, uint16_t* crc)
{
  *originalSize = 0;
  *packedSize = 0;
  *crc = 0;
  if (!LzhDictionaryBits(method)) return LZH_CODEC_BAD_DATA;
  Encoder* e = (Encoder*)calloc(1, sizeof(Encoder));
  if (!e) return LZH_CODEC_NO_MEMORY;
  SetParams(e, method);
  int32_t window = e->maxDistance + 1;
  e->prevMask = 2 * window - 1;
  e->windowCapacity = 4 * window + INPUT_CHUNK;
  e->window = (uint8_t*)malloc(e->windowCapacity + LZH_MAX_MATCH);
  e->head = (int32_t*)malloc(HASH_SIZE * sizeof(int32_t));
  e->prev = (int32_t*)malloc(2 * window * sizeof(int32_t));
  e->codes = (uint16_t*)malloc((BLOCK_CODES + SEGMENT_CODES) * sizeof(uint16_t));
  e->positions = (uint16_t*)malloc((BLOCK_CODES + SEGMENT_CODES) * sizeof(uint16_t));
  int result = LZH_CODEC_NO_MEMORY;
  if (e->window && e->head && e->prev && e->codes && e->positions) {
    for (int i = 0; i < HASH_SIZE; i++) e->head[i] = NIL;
    for (int i = 0; i < 2 * window; i++) e->prev[i] = NIL;
    e->read = read;
    e->readContext = readContext;
    e->write = write;
    e->writeContext = writeContext;
    e->limit = limit;
    Compress(e);
    if (!e->failure) EndSegment(e);
    if (!e->failure) SendBlock(e);
    if (!e->failure && e->bitCount > 0) PutBits(e, 8 - e->bitCount, 0);
    if (!e->failure) FlushOutput(e);
    result = e->failure ? e->failure : LZH_CODEC_OK;
    *originalSize = e->originalSize;
    *packedSize = e->packedSize;
    *crc = e->crc;
  }
  free(e->window);
  free(e->head);
  free(e->prev);
  free(e->codes);
  free(e->positions);
  free(e);
  return result;
}
