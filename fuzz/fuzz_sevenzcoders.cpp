// The 7z coders of the zstd build of 7-Zip (Zstandard, Brotli, LZ4, plain or
// in its multithreaded writer's frames) on outside bytes, made through the
// method table as a folder's chain makes them, with a chain's memory budget:
// [piece seed] [method index] [output size, 16 bits, in steps of 32 bytes]
// [the packed stream...].
#include <vector>

#include "common/results.h"
#include "sevenz/sevenzcoders.h"
#include "support/coderfuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const uint32_t kIds[] = {0x04F71101, 0x04F71102, 0x04F71104};
  if (size < 4) return 0;
  sz::MemoryBudget budget;
  std::vector<uint8_t> props;
  sz::SevenZCoderArgs a;
  a.id = kIds[data[1] % 3];
  a.props = &props;
  a.outSize = fuzz::Le16(data + 2) * 32;
  a.budget = &budget;
  a.in.emplace_back(new fuzz::PieceSource(data + 4, size - 4, data[0]));
  a.inSizes.push_back(size - 4);
  sz::SourcePtr made;
  std::string error;
  int r = sz::NewSevenZCoder(a, &made, &error);
  if (r == arc::kOk) fuzz::Drain(*made, a.outSize);
  else if (error.empty()) abort();
  return 0;
}
