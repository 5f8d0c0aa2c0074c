// -lh2- decoder (LHa 2.x "dynamic Huffman"): the codes of the 8 KiB window are
// coded by an adaptive Huffman tree that both sides update after every code;
// the upper 7 bits of a position by a second adaptive tree that starts with
// position 0 alone and gains position k once 64*k bytes have been decoded.
//
// Both trees live in one node array, ordered by falling frequency (the sibling
// property): node 0 is the code tree's root, node TREE_C the position tree's.
// A node's child entry is the index of its first child (the second child sits
// just before it) or ~symbol for a leaf. Nodes of equal frequency form a
// "block" whose "edge" is its lowest index; incrementing a node swaps it with
// its block's edge first, which keeps the order. When the root reaches 0x8000,
// every leaf's frequency is halved and the tree is rebuilt.
#include "lzhlh23.h"

#include <cstdlib>

namespace {

using namespace lh23;

enum {
  N_CHAR = 314,                // symbols of the code tree's part of the array
  TREE_C = N_CHAR * 2,         // nodes of the code tree; the position tree's root
  TREE = TREE_C + POSITIONS * 2,
  ROOT_C = 0,
  ROOT_P = TREE_C,
  REBUILD_AT = 0x8000,
  NODE_STEP = 64               // bytes decoded before the next position joins
};

struct Lh2 {
  BitReader bits;
  Window window;
  int16_t child[TREE], parent[TREE], block[TREE], edge[TREE], stock[TREE];
  int16_t leaf[TREE / 2];       // the node of each symbol (positions at N_CHAR + k)
  uint16_t freq[TREE];
  int avail;                    // next free block number in stock
  int mostP;                    // last node of the position tree
  unsigned totalP;
  uint64_t nextCount;
};

// The code tree: 286 leaves of frequency 1 at nodes 2*286-2 down to 286-1,
// inner nodes above them, each pair of nodes sharing a parent.
void StartCodeTree(Lh2* h)
{
  // Every node can lead a block of its own, so block numbers are given for
  // the whole array (LHa numbers only the code tree's nodes and would reuse
  // number 0 once both trees together hold more blocks).
  for (int i = 0; i < TREE; i++) {
    h->stock[i] = (int16_t)i;
    h->block[i] = 0;
  }
  int j = CODES * 2 - 2;
  for (int i = 0; i < CODES; i++, j--) {
    h->freq[j] = 1;
    h->child[j] = (int16_t)~i;
    h->leaf[i] = (int16_t)j;
    h->block[j] = 1;
  }
  h->avail = 2;
  h->edge[1] = CODES - 1;
  int i = CODES * 2 - 2;
  while (j >= 0) {
    unsigned f = h->freq[j] = (uint16_t)(h->freq[i] + h->freq[i - 1]);
    h->child[j] = (int16_t)i;
    h->parent[i] = h->parent[i - 1] = (int16_t)j;
    if (f == h->freq[j + 1])
      h->edge[h->block[j] = h->block[j + 1]] = (int16_t)j;
    else
      h->edge[h->block[j] = h->stock[h->avail++]] = (int16_t)j;
    i -= 2;
    j--;
  }
}

void StartPositionTree(Lh2* h)
{
  h->freq[ROOT_P] = 1;
  h->child[ROOT_P] = (int16_t)~N_CHAR;
  h->leaf[N_CHAR] = ROOT_P;
  h->edge[h->block[ROOT_P] = h->stock[h->avail++]] = ROOT_P;
  h->mostP = ROOT_P;
  h->totalP = 0;
  h->nextCount = NODE_STEP;
}

// Halves the leaves of nodes start..end-1 and rebuilds the tree over them.
void Rebuild(Lh2* h, int start, int end)
{
  int i, j, k, b = 0;
  for (i = j = start; i < end; i++) {
    if ((k = h->child[i]) < 0) {
      h->freq[j] = (uint16_t)((h->freq[i] + 1) / 2);
      h->child[j] = (int16_t)k;
      j++;
    }
    if (h->edge[b = h->block[i]] == i) h->stock[--h->avail] = (int16_t)b;
  }
  j--;
  i = end - 1;
  int l = end - 2;
  while (i >= start) {
    while (i >= l) {
      h->freq[i] = h->freq[j];
      h->child[i] = h->child[j];
      i--, j--;
    }
    unsigned f = (unsigned)h->freq[l] + h->freq[l + 1];
    for (k = start; f < h->freq[k]; k++) {}
    while (j >= k) {
      h->freq[i] = h->freq[j];
      h->child[i] = h->child[j];
      i--, j--;
    }
    h->freq[i] = (uint16_t)f;
    h->child[i] = (int16_t)(l + 1);
    i--;
    l -= 2;
  }
  unsigned f = 0;
  for (i = start; i < end; i++) {
    if ((j = h->child[i]) < 0)
      h->leaf[~j] = (int16_t)i;
    else
      h->parent[j] = h->parent[j - 1] = (int16_t)i;
    unsigned g = h->freq[i];
    if (g == f) {
      h->block[i] = (int16_t)b;
    } else {
      h->edge[b = h->block[i] = h->stock[h->avail++]] = (int16_t)i;
      f = g;
    }
  }
}

// Adds one to node p's frequency and returns its parent. A node that is not
// its block's edge first trades places (its subtree) with the edge, so that
// the order by frequency holds after the increment.
int SwapIncrement(Lh2* h, int p)
{
  int b = h->block[p];
  int q = h->edge[b];
  bool swapped = q != p;
  if (swapped) {
    int r = h->child[p], s = h->child[q];
    h->child[p] = (int16_t)s;
    h->child[q] = (int16_t)r;
    if (r >= 0) h->parent[r] = h->parent[r - 1] = (int16_t)q;
    else h->leaf[~r] = (int16_t)q;
    if (s >= 0) h->parent[s] = h->parent[s - 1] = (int16_t)p;
    else h->leaf[~s] = (int16_t)p;
    p = q;
  }
  if (swapped || b == h->block[p + 1]) {
    // p leads a block that goes on after it: it leaves that block
    h->edge[b]++;
    if (++h->freq[p] == h->freq[p - 1])
      h->block[p] = h->block[p - 1];
    else
      h->edge[h->block[p] = h->stock[h->avail++]] = (int16_t)p;
  } else if (++h->freq[p] == h->freq[p - 1]) {
    // p was a block of its own and joins the one before it
    h->stock[--h->avail] = (int16_t)b;
    h->block[p] = h->block[p - 1];
  }
  return h->parent[p];
}

void UpdateCode(Lh2* h, int c)
{
  if (h->freq[ROOT_C] == REBUILD_AT) Rebuild(h, 0, CODES * 2 - 1);
  h->freq[ROOT_C]++;
  int q = h->leaf[c];
  do q = SwapIncrement(h, q);
  while (q != ROOT_C);
}

void UpdatePosition(Lh2* h, int p)
{
  if (h->totalP == REBUILD_AT) {
    Rebuild(h, ROOT_P, h->mostP + 1);
    h->totalP = h->freq[ROOT_P];
    h->freq[ROOT_P] = 0xFFFF;
  }
  int q = h->leaf[p + N_CHAR];
  while (q != ROOT_P) q = SwapIncrement(h, q);
  h->totalP++;
}

// Position p joins the position tree: the last leaf becomes an inner node
// whose children are that leaf and p, with frequency 0.
void AddPosition(Lh2* h, int p)
{
  int r = h->mostP + 1, q = r + 1;
  h->leaf[~(h->child[r] = h->child[h->mostP])] = (int16_t)r;
  h->child[q] = (int16_t)~(p + N_CHAR);
  h->child[h->mostP] = (int16_t)q;
  h->freq[r] = h->freq[h->mostP];
  h->freq[q] = 0;
  h->block[r] = h->block[h->mostP];
  if (h->mostP == ROOT_P) {
    h->freq[ROOT_P] = 0xFFFF;
    h->edge[h->block[ROOT_P]]++;
  }
  h->parent[r] = h->parent[q] = (int16_t)h->mostP;
  h->edge[h->block[q] = h->stock[h->avail++]] = h->leaf[p + N_CHAR] = (int16_t)(h->mostP = q);
  UpdatePosition(h, p);
}

// Walks from a root to a leaf, bit 1 taking the second child.
int WalkTree(Lh2* h, int root)
{
  int c = h->child[root];
  while (c > 0) c = h->child[c - (int)h->bits.Bit()];
  return ~c;
}

unsigned DecodeCode(Lh2* h)
{
  int c = WalkTree(h, ROOT_C);
  UpdateCode(h, c);
  if (c == EXTRA_CODE) c += (int)h->bits.Bits(8);
  return (unsigned)c;
}

unsigned DecodePosition(Lh2* h)
{
  while (h->window.count > h->nextCount) {
    AddPosition(h, (int)(h->nextCount / NODE_STEP));
    h->nextCount += NODE_STEP;
    if (h->nextCount >= WINDOW) h->nextCount = UINT64_MAX;
  }
  int p = WalkTree(h, ROOT_P) - N_CHAR;
  UpdatePosition(h, p);
  return ((unsigned)p << 6) + h->bits.Bits(6);
}

}  // namespace

int LzhDecodeLh2(uint64_t packedSize, uint64_t originalSize, LzhReadFn read, void* readContext,
                 LzhWriteFn write, void* writeContext)
{
  Lh2* h = (Lh2*)calloc(1, sizeof(Lh2));
  if (!h) return LZH_CODEC_NO_MEMORY;
  h->bits.Begin(read, readContext, packedSize);
  h->window.Begin(write, writeContext);
  StartCodeTree(h);
  StartPositionTree(h);
  int result = LZH_CODEC_OK;
  while (h->window.count < originalSize) {
    unsigned c = DecodeCode(h);
    bool written;
    if (c < 256) {
      written = h->window.Put((uint8_t)c);
    } else {
      unsigned length = c - MATCH_OFFSET;
      unsigned distance = DecodePosition(h) + 1;
      if (length > originalSize - h->window.count) {
        result = h->bits.overrun ? LZH_CODEC_TRUNCATED : LZH_CODEC_BAD_DATA;
        break;
      }
      written = h->window.Copy(distance, length);
    }
    result = StepResult(written, h->bits);
    if (result != LZH_CODEC_OK) break;
  }
  if (result == LZH_CODEC_OK && !h->window.Flush()) result = LZH_CODEC_STOPPED;
  free(h);
  return result;
}
