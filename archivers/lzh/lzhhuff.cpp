// Length-limited Huffman code lengths and canonical code assignment.
#include "lzhhuff.h"

#include <algorithm>
#include <cstring>

int LzhBuildLengths(const uint32_t* freq, int n, int maxBits, uint8_t* lengths)
{
  // symbols in order of rising frequency: (frequency, symbol)
  uint64_t items[LZH_NC];
  int used = 0;
  for (int i = 0; i < n; i++) {
    lengths[i] = 0;
    if (freq[i]) items[used++] = ((uint64_t)freq[i] << 16) | (unsigned)i;
  }
  if (used <= 1) return used;
  std::sort(items, items + used);

  // In-place Huffman on sorted weights (Moffat and Katajainen): afterwards
  // w[i] holds the depth of the i-th lightest symbol.
  uint32_t w[LZH_NC];
  for (int i = 0; i < used; i++) w[i] = (uint32_t)(items[i] >> 16);
  w[0] += w[1];
  int root = 0, leaf = 2;
  for (int next = 1; next < used - 1; next++) {
    if (leaf >= used || w[root] < w[leaf]) { w[next] = w[root]; w[root++] = next; }
    else w[next] = w[leaf++];
    if (leaf >= used || (root < next && w[root] < w[leaf])) { w[next] += w[root]; w[root++] = next; }
    else w[next] += w[leaf++];
  }
  w[used - 2] = 0;
  for (int next = used - 3; next >= 0; next--) w[next] = w[w[next]] + 1;
  int avail = 1, usedNodes = 0, depth = 0;
  root = used - 2;
  int next = used - 1;
  while (avail > 0) {
    while (root >= 0 && (int)w[root] == depth) { usedNodes++; root--; }
    while (avail > usedNodes) { w[next--] = depth; avail--; }
    avail = 2 * usedNodes;
    depth++;
    usedNodes = 0;
  }

  // Count lengths; fold those above maxBits and repair the Kraft sum by
  // lengthening the deepest codes that still fit.
  int count[64];
  memset(count, 0, sizeof count);
  for (int i = 0; i < used; i++) count[std::min<int>(w[i], 63)]++;
  for (int i = maxBits + 1; i < 64; i++) { count[maxBits] += count[i]; count[i] = 0; }
  uint32_t total = 0;
  for (int i = 1; i <= maxBits; i++) total += (uint32_t)count[i] << (maxBits - i);
  while (total > (1u << maxBits)) {
    count[maxBits]--;
    for (int i = maxBits - 1; i > 0; i--) {
      if (count[i]) { count[i]--; count[i + 1] += 2; break; }
    }
    total--;
  }
  // The heaviest symbols get the shortest codes.
  int k = used - 1;
  for (int len = 1; len <= maxBits; len++)
    for (int c = count[len]; c > 0; c--) lengths[items[k--] & 0xFFFF] = (uint8_t)len;
  return used;
}

void LzhMakeCodes(const uint8_t* lengths, int n, uint16_t* codes)
{
  unsigned count[LZH_MAX_CODE_BITS + 1] = {0};
  for (int i = 0; i < n; i++) count[lengths[i]]++;
  count[0] = 0;
  unsigned next[LZH_MAX_CODE_BITS + 2];
  unsigned code = 0;
  for (int len = 1; len <= LZH_MAX_CODE_BITS; len++) {
    code = (code + count[len - 1]) << 1;
    next[len] = code;
  }
  for (int i = 0; i < n; i++) codes[i] = lengths[i] ? (uint16_t)next[lengths[i]]++ : 0;
}
