// -lh4- to -lh7- encoder: LZ77 feeding static Huffman blocks with code lengths
// limited to 16 bits, a block ending where the statistics change. -lh4- to
// -lh6- (-lh5- the default, -lh6- the stronger method that UNLHA32.DLL
// writes) use hash chains with lazy matching, which keeps -lh6- as fast as
// -lh5- and still smaller than other archivers' -lh6-; -lh7- an optimal parse
// over binary-tree matches, slower and smaller.
#include "lzh.h"
#include "lzhhuff.h"

#include <cstdlib>
#include <cstring>

namespace {

enum {
  MAX_HASH_BITS = 16,
  PARSE_SPAN = 1 << 16,            // positions parsed together
  MAX_CANDIDATES = 8,              // candidate matches kept per position
  SHORT_STEPS = 32,                // match lengths tried one by one in the parse
  INPUT_CHUNK = 1 << 20,           // bytes read ahead beyond the window
  MIN_LOOKAHEAD = LZH_MAX_MATCH + LZH_MIN_MATCH + 1,
  BLOCK_CODES = 65535,             // codes per Huffman block at most (the format allows 65535)
  SEGMENT_CODES = 2048,            // codes between two decisions on ending a block
  OUT_BUFFER = 1 << 16,
  NIL = -1
};

// Match finder settings: how long to search and when a match is good enough.
struct MatchParams {
  int maxChain;     // chain links (lazy) or tree nodes (optimal) visited per search
  int goodLength;   // lazy: a previous match this long quarters the search; optimal: no
                    // search inside a match this long
  int maxLazy;      // lazy: no lazy search after a match this long
  int niceLength;   // stop searching at a match this long
};

struct Encoder {
  // parameters of the method
  int dictBits;
  int32_t maxDistance;
  int np, pbit;
  MatchParams params;

  // input: buffer positions are relative to its start; prev and tree slots are
  // positions modulo a power of two (two windows at most)
  uint8_t* window;
  int32_t windowCapacity;
  int32_t filled;        // bytes in window
  int32_t pos;           // current position
  bool inputEnd;
  int32_t* head;         // last position of each hash
  int hashBits;          // bits of the hash, after the expected input size
  int32_t* prev;         // lazy matching: the previous position of the same hash, per slot
  int32_t* tree;         // optimal parse: two links per slot, the binary trees of the match finder
  bool optimal;
  int32_t prevMask;      // slots are positions modulo prevMask + 1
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

  // optimal parse of one span of input: candidate matches of every position,
  // the cheapest way to reach each position, and the prices it is based on
  uint32_t* matchStart;   // index of the first candidate of each position
  uint32_t* matches;      // candidates: length << 16 | (distance - 1), longer ones later
  uint32_t* cost;         // bits to reach each position of the span
  uint32_t* step;         // the step that reaches it: length << 16 | (distance - 1), length 1 a literal
  uint32_t* path;         // the chosen steps in order
  // prices, used by both parsers (the lazy one checks short matches with them)
  uint8_t cPrice[LZH_NC]; // bits of each literal and length symbol
  uint8_t pPrice[LZH_MAX_NP + 1];
  bool havePrices;
  uint32_t spanCFreq[LZH_NC];
  uint32_t spanPFreq[LZH_MAX_NP];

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

// Prices in bits from frequencies; every symbol gets a finite price.
void SetPrices(Encoder* e, const uint32_t* cFreq, const uint32_t* pFreq)
{
  uint32_t f[LZH_NC];
  for (int i = 0; i < LZH_NC; i++) f[i] = cFreq[i] * 8 + 1;
  LzhBuildLengths(f, LZH_NC, LZH_MAX_CODE_BITS, e->cPrice);
  for (int i = 0; i < e->np; i++) f[i] = pFreq[i] * 8 + 1;
  LzhBuildLengths(f, e->np, LZH_MAX_CODE_BITS, e->pPrice);
}

// A first guess before any statistics: literals after their frequency in the
// span, lengths and positions growing slowly with their size.
void GuessPrices(Encoder* e, int32_t start, int n)
{
  uint32_t c[LZH_NC] = {0}, p[LZH_MAX_NP] = {0};
  for (int i = 0; i < n; i++) c[e->window[start + i]] += 4;
  for (int l = LZH_MIN_MATCH; l <= LZH_MAX_MATCH; l++) c[256 + l - LZH_MIN_MATCH] = (uint32_t)(n / (16 * l * l) + 1);
  for (int j = 0; j < e->np; j++) p[j] = (uint32_t)(n / 64 + 1);
  SetPrices(e, c, p);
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
    if (e->blockCount + segCount > BLOCK_CODES) {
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
  if (!e->optimal) SetPrices(e, e->cFreq, e->pFreq);  // the lazy matcher's prices follow the open block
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

inline uint32_t Hash3(const uint8_t* p, int bits)
{
  uint32_t v = ((uint32_t)p[0] << 16) | ((uint32_t)p[1] << 8) | p[2];
  return (v * 2654435761u) >> (32 - bits);
}

// Moves the window down so that the current position keeps its history, and
// reads more input. Positions in head, prev and tree move with it; returns by how
// much positions moved. A window sized for a small input grows to the full size
// when the input turns out longer.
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
    for (int i = 0; i < (1 << e->hashBits); i++) e->head[i] = e->head[i] >= delta ? e->head[i] - delta : NIL;
    if (e->prev)
      for (int i = 0; i <= e->prevMask; i++) e->prev[i] = e->prev[i] >= delta ? e->prev[i] - delta : NIL;
    if (e->tree)
      for (int i = 0; i < 2 * (e->prevMask + 1); i++) e->tree[i] = e->tree[i] >= delta ? e->tree[i] - delta : NIL;
  }
  if (e->filled == e->windowCapacity && e->windowCapacity < 4 * window + INPUT_CHUNK) {
    // The tree's slots covered every position so far, so they stay valid.
    int32_t capacity = 4 * window + INPUT_CHUNK;
    uint8_t* w = (uint8_t*)realloc(e->window, capacity + LZH_MAX_MATCH);
    if (!w) { e->failure = LZH_CODEC_NO_MEMORY; return 0; }
    e->window = w;
    e->windowCapacity = capacity;
    if (e->prevMask < 2 * window - 1) {
      if (e->prev) {
        int32_t* p = (int32_t*)realloc(e->prev, 2 * window * sizeof(int32_t));
        if (!p) { e->failure = LZH_CODEC_NO_MEMORY; return 0; }
        for (int32_t i = e->prevMask + 1; i < 2 * window; i++) p[i] = NIL;
        e->prev = p;
      }
      if (e->tree) {
        int32_t* t = (int32_t*)realloc(e->tree, 4 * window * sizeof(int32_t));
        if (!t) { e->failure = LZH_CODEC_NO_MEMORY; return 0; }
        e->tree = t;
      }
      e->prevMask = 2 * window - 1;
    }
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

// ---- Lazy matching over hash chains (-lh4-, -lh5-): fast, for the default.

inline void InsertString(Encoder* e, int32_t at)
{
  uint32_t h = Hash3(e->window + at, e->hashBits);
  e->prev[at & e->prevMask] = e->head[h];
  e->head[h] = at;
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

// True when a short match costs fewer bits than its bytes as literals, at the
// prices of the statistics so far. Long matches always pay.
inline bool MatchPays(Encoder* e, int32_t at, int length, int distance)
{
  if (length > 3) return true;
  unsigned j = PositionSymbol((unsigned)distance - 1);
  uint32_t match = e->cPrice[256 + length - LZH_MIN_MATCH] + e->pPrice[j] + (j > 1 ? j - 1 : 0);
  uint32_t literals = 0;
  for (int k = 0; k < length; k++) literals += e->cPrice[e->window[at + k]];
  return match < literals;
}

// Lazy evaluation: a match is taken only when the match at the next position is
// not longer, and only when it costs less than its literals.
void CompressLazy(Encoder* e)
{
  int prevLength = LZH_MIN_MATCH - 1;
  int32_t prevMatch = 0;
  bool literalPending = false;
  for (;;) {
    if (e->filled - e->pos < MIN_LOOKAHEAD) {
      prevMatch -= FillWindow(e);
      if (e->pos >= e->filled) break;
    }
    if (!e->havePrices) {
      GuessPrices(e, e->pos, e->filled - e->pos < PARSE_SPAN ? e->filled - e->pos : (int)PARSE_SPAN);
      e->havePrices = true;
    }
    if (e->failure) return;
    int32_t matchAt = 0;
    int matchLength = LZH_MIN_MATCH - 1;
    if (e->filled - e->pos >= LZH_MIN_MATCH) {
      uint32_t h = Hash3(e->window + e->pos, e->hashBits);
      int32_t candidate = e->head[h];
      e->prev[e->pos & e->prevMask] = candidate;
      e->head[h] = e->pos;
      if (candidate != NIL && prevLength < e->params.maxLazy) {
        matchLength = LongestMatch(e, candidate, LZH_MIN_MATCH - 1, &matchAt);
      }
    }
    if (prevLength >= LZH_MIN_MATCH && matchLength <= prevLength &&
        MatchPays(e, e->pos - 1, prevLength, e->pos - 1 - prevMatch)) {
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

// ---- Optimal parse (-lh7-, the strongest method): for a span of input, the sequence of literals and matches
// of least cost under prices taken from the symbol statistics, found by a
// shortest-path pass over the candidate matches of every position. The prices
// come from the previous span (or a first guess) and are refined once from the
// span's own parse.

// Binary-tree match finder: the positions with the same hash form a tree
// ordered by the strings that start there, rebuilt around each new position
// as it is inserted, so every longer match is met on the way down. Inserts
// the string at `at` and lists its matches of rising length, each with the
// nearest position that gives it (when record is false, only inserts).
// Returns the number of candidates.
inline int TreeMatches(Encoder* e, int32_t at, int maxLen, bool record, uint32_t* out)
{
  const uint8_t* w = e->window;
  if (e->filled - at < LZH_MIN_MATCH) return 0;  // never inserted, never reached
  uint32_t h = Hash3(w + at, e->hashBits);
  int32_t candidate = e->head[h];
  e->head[h] = at;
  int32_t* tree = e->tree;
  const int32_t mask = e->prevMask;
  int32_t* left = tree + 2 * (at & mask);   // subtree of smaller strings
  int32_t* right = left + 1;                 // subtree of greater strings
  // The tree compares all the data there is; the parse gets lengths cut at maxLen.
  int lenLimit = e->filled - at < LZH_MAX_MATCH ? e->filled - at : (int)LZH_MAX_MATCH;
  if (lenLimit < LZH_MIN_MATCH) {
    // too near the end to match: still a leaf, so the tree stays whole
    *left = *right = NIL;
    return 0;
  }
  const uint8_t* scan = w + at;
  int leftLen = 0, rightLen = 0, best = LZH_MIN_MATCH - 1, count = 0;
  int cut = e->params.maxChain;
  for (;;) {
    int32_t distance = at - candidate;
    if (candidate < 0 || distance > e->maxDistance || cut-- == 0) {
      *left = *right = NIL;
      return count;
    }
    int32_t* node = tree + 2 * (candidate & mask);
    const uint8_t* m = w + candidate;
    int len = leftLen < rightLen ? leftLen : rightLen;
    if (m[len] == scan[len]) {
      while (++len < lenLimit && m[len] == scan[len]) {}
      if (len > best) {
        best = len;
        int cutLen = len < maxLen ? len : maxLen;
        if (record && cutLen >= LZH_MIN_MATCH && (count == 0 || (int)(out[count - 1] >> 16) < cutLen)) {
          uint32_t c = (uint32_t)cutLen << 16 | (uint32_t)(distance - 1);
          if (count < MAX_CANDIDATES) out[count++] = c;
          else out[count - 1] = c;
        }
      }
      if (len >= lenLimit) {
        // the same string: the new position takes over its subtrees
        *left = node[0];
        *right = node[1];
        return count;
      }
    }
    if (m[len] < scan[len]) {
      *left = candidate;
      left = node + 1;
      candidate = *left;
      leftLen = len;
    } else {
      *right = candidate;
      right = node;
      candidate = *right;
      rightLen = len;
    }
  }
}

// Shortest path over the span; leaves the steps in e->path and returns their
// number.
int ShortestPath(Encoder* e, int32_t start, int n)
{
  uint32_t* cost = e->cost;
  uint32_t* step = e->step;
  cost[0] = 0;
  for (int i = 1; i <= n; i++) cost[i] = UINT32_MAX;
  uint32_t dPrice[LZH_MAX_NP + 1];
  for (int j = 0; j < e->np; j++) dPrice[j] = e->pPrice[j] + (j > 1 ? j - 1 : 0);
  const uint8_t* lenPrice = e->cPrice + 256 - LZH_MIN_MATCH;
  for (int i = 0; i < n; i++) {
    uint32_t base = cost[i];
    uint32_t c = base + e->cPrice[e->window[start + i]];
    if (c < cost[i + 1]) { cost[i + 1] = c; step[i + 1] = 1u << 16; }
    int prevLen = LZH_MIN_MATCH - 1;
    for (uint32_t k = e->matchStart[i]; k < e->matchStart[i + 1]; k++) {
      int len = (int)(e->matches[k] >> 16);
      uint32_t d1 = e->matches[k] & 0xFFFF;
      uint32_t b = base + dPrice[PositionSymbol(d1)];
      // every length up to SHORT_STEPS; above it only the whole match, as the
      // price of long lengths hardly differs
      int top = len < SHORT_STEPS ? len : SHORT_STEPS;
      for (int l = prevLen + 1; l <= top; l++) {
        uint32_t m = b + lenPrice[l];
        if (m < cost[i + l]) { cost[i + l] = m; step[i + l] = (uint32_t)l << 16 | d1; }
      }
      if (len > top) {
        uint32_t m = b + lenPrice[len];
        if (m < cost[i + len]) { cost[i + len] = m; step[i + len] = (uint32_t)len << 16 | d1; }
      }
      prevLen = len;
    }
  }
  int count = 0;
  for (int i = n; i > 0; i -= (int)(step[i] >> 16)) e->path[count++] = step[i];
  for (int a = 0, b = count - 1; a < b; a++, b--) {
    uint32_t t = e->path[a];
    e->path[a] = e->path[b];
    e->path[b] = t;
  }
  return count;
}

// Symbol frequencies of the parse in e->path.
void CountPath(Encoder* e, int32_t start, int count)
{
  memset(e->spanCFreq, 0, sizeof e->spanCFreq);
  memset(e->spanPFreq, 0, sizeof e->spanPFreq);
  int32_t at = start;
  for (int k = 0; k < count; k++) {
    int len = (int)(e->path[k] >> 16);
    if (len == 1) {
      e->spanCFreq[e->window[at]]++;
    } else {
      e->spanCFreq[256 + len - LZH_MIN_MATCH]++;
      e->spanPFreq[PositionSymbol(e->path[k] & 0xFFFF)]++;
    }
    at += len;
  }
}

void ParseSpan(Encoder* e, int n)
{
  const int32_t start = e->pos;
  uint32_t total = 0;
  int skipTo = 0;
  for (int i = 0; i < n; i++) {
    e->matchStart[i] = total;
    int32_t at = start + i;
    int maxLen = n - i < LZH_MAX_MATCH ? n - i : LZH_MAX_MATCH;
    if (i < skipTo) {
      // inside a long match: only insert the strings
      TreeMatches(e, at, maxLen, false, nullptr);
      continue;
    }
    int found = TreeMatches(e, at, maxLen, true, e->matches + total);
    if (found > 0) {
      int longest = (int)(e->matches[total + found - 1] >> 16);
      if (longest >= e->params.goodLength) skipTo = i + longest;
    }
    total += found;
  }
  e->matchStart[n] = total;

  // The first span starts from a guess and parses twice; later spans start
  // from the prices of the span before.
  int count;
  if (!e->havePrices) {
    GuessPrices(e, start, n);
    count = ShortestPath(e, start, n);
    CountPath(e, start, count);
    SetPrices(e, e->spanCFreq, e->spanPFreq);
  }
  count = ShortestPath(e, start, n);
  CountPath(e, start, count);
  SetPrices(e, e->spanCFreq, e->spanPFreq);
  e->havePrices = true;

  int32_t at = start;
  for (int k = 0; k < count; k++) {
    int len = (int)(e->path[k] >> 16);
    if (len == 1) EmitLiteral(e, e->window[at]);
    else EmitMatch(e, len, (int)(e->path[k] & 0xFFFF) + 1);
    at += len;
  }
  e->pos = start + n;
}

void CompressOptimal(Encoder* e)
{
  for (;;) {
    while (!e->inputEnd && e->filled - e->pos < PARSE_SPAN + MIN_LOOKAHEAD && !e->failure) {
      int32_t before = e->filled;
      int32_t moved = FillWindow(e);
      if (e->filled == before && moved == 0 && !e->inputEnd) break;
    }
    if (e->failure || e->pos >= e->filled) return;
    int n = e->filled - e->pos < PARSE_SPAN ? e->filled - e->pos : (int)PARSE_SPAN;
    ParseSpan(e, n);
  }
}

void SetParams(Encoder* e, int method)
{
  e->dictBits = LzhDictionaryBits(method);
  e->maxDistance = (1 << e->dictBits) - 1;
  e->np = (method == LZH_METHOD_LH4 || method == LZH_METHOD_LH5) ? 14 : e->dictBits + 1;
  e->pbit = e->dictBits >= 15 ? 5 : 4;
  // -lh7- gets the optimal parse (slower); the others lazy matching, -lh6-
  // with shorter chains, as its window holds four times as many candidates.
  // Longer chains gain little: 256 links instead of 128 for -lh5- cost half
  // as much time again for a thousandth of the size.
  e->optimal = e->dictBits >= 16;
  if (e->optimal) e->params = MatchParams{32, 32, 0, 128};
  else if (e->dictBits >= 15) e->params = MatchParams{128, 32, 64, 256};
  else e->params = MatchParams{128, 32, 32, 256};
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
  // Buffers follow the expected input size (the limit), so that small files
  // cost little; the window grows when the input is longer.
  int32_t window = e->maxDistance + 1;
  int32_t full = 4 * window + INPUT_CHUNK;
  int32_t capacity = limit && limit + MIN_LOOKAHEAD < (uint64_t)full ? (int32_t)limit + MIN_LOOKAHEAD : full;
  int32_t ring = 1024;
  while (ring < capacity && ring < 2 * window) ring <<= 1;
  e->hashBits = 10;
  while (e->hashBits < MAX_HASH_BITS && (1 << e->hashBits) < capacity) e->hashBits++;
  int span = capacity < (int32_t)PARSE_SPAN ? capacity : (int)PARSE_SPAN;
  e->prevMask = ring - 1;
  e->windowCapacity = capacity;
  e->window = (uint8_t*)malloc(capacity + LZH_MAX_MATCH);
  e->head = (int32_t*)malloc(((size_t)1 << e->hashBits) * sizeof(int32_t));
  e->codes = (uint16_t*)malloc((BLOCK_CODES + SEGMENT_CODES) * sizeof(uint16_t));
  e->positions = (uint16_t*)malloc((BLOCK_CODES + SEGMENT_CODES) * sizeof(uint16_t));
  bool ok = e->window && e->head && e->codes && e->positions;
  if (e->optimal) {
    e->tree = (int32_t*)malloc(2 * ring * sizeof(int32_t));  // links are set before they are read
    e->matchStart = (uint32_t*)malloc((span + 1) * sizeof(uint32_t));
    e->matches = (uint32_t*)malloc((size_t)span * MAX_CANDIDATES * sizeof(uint32_t));
    e->cost = (uint32_t*)malloc((span + 1) * sizeof(uint32_t));
    e->step = (uint32_t*)malloc((span + 1) * sizeof(uint32_t));
    e->path = (uint32_t*)malloc((span + 1) * sizeof(uint32_t));
    ok = ok && e->tree && e->matchStart && e->matches && e->cost && e->step && e->path;
  } else {
    e->prev = (int32_t*)malloc(ring * sizeof(int32_t));
    ok = ok && e->prev;
    if (ok)
      for (int i = 0; i < ring; i++) e->prev[i] = NIL;
  }
  int result = LZH_CODEC_NO_MEMORY;
  if (ok) {
    for (int i = 0; i < (1 << e->hashBits); i++) e->head[i] = NIL;
    e->read = read;
    e->readContext = readContext;
    e->write = write;
    e->writeContext = writeContext;
    e->limit = limit;
    if (e->optimal) CompressOptimal(e);
    else CompressLazy(e);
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
  free(e->tree);
  free(e->prev);
  free(e->codes);
  free(e->positions);
  free(e->matchStart);
  free(e->matches);
  free(e->cost);
  free(e->step);
  free(e->path);
  free(e);
  return result;
}
