// Allocation through a MemoryBudget for the outside decoders that take an
// allocator of their own (zstd, Brotli, LZ4): every block is taken from the
// decoder's own budget and given back when freed, so that what it holds at
// once stays within what it took from its chain's budget when made.
#pragma once
#include <cstdlib>
#include <cstring>

#include "sevenz/coder.h"

namespace sz {

// opaque: the MemoryBudget, or null for none.
inline void* BudgetAlloc(void* opaque, size_t size) {
  const size_t head = 16;  // the block's size, kept in front of it (aligned as malloc's)
  MemoryBudget* budget = static_cast<MemoryBudget*>(opaque);
  if (size > SIZE_MAX - head) return nullptr;
  if (budget && !budget->Take(size + head)) return nullptr;
  uint8_t* p = static_cast<uint8_t*>(malloc(size + head));
  if (!p) {
    if (budget) budget->Give(size + head);
    return nullptr;
  }
  memcpy(p, &size, sizeof size);
  return p + head;
}

inline void BudgetFree(void* opaque, void* block) {
  if (!block) return;
  uint8_t* p = static_cast<uint8_t*>(block) - 16;
  size_t size;
  memcpy(&size, p, sizeof size);
  if (opaque) static_cast<MemoryBudget*>(opaque)->Give(size + 16);
  free(p);
}

}  // namespace sz
