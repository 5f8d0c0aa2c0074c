// A dropped-files block from another program: every name the walk reports
// lies inside the block with its terminator, and the walk ends.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "util/dropnames.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> block(data, data + size);  // exactly sized, so an overrun is seen
  DropNames names;
  if (!OpenDropNames(&names, block.data(), block.size())) return 0;
  size_t start, length, unit = names.wide ? 2 : 1, count = 0, last = 0;
  while (NextDropName(&names, &start, &length)) {
    if (start + (length + 1) * unit > block.size() || start < last) abort();
    for (size_t i = 0; i < length * unit; i += unit)
      if (block[start + i] == 0 && (unit == 1 || block[start + i + 1] == 0)) abort();
    last = start + 1;
    if (++count > size) abort();
  }
  return 0;
}
