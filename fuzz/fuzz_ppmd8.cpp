// The PPMd variant I decoder (ZIP) on outside bytes: [piece seed] [the
// entry's data: 2-byte parameters, then the stream]. The model size the
// parameters ask for is kept to 16 MiB here, so that the fuzzer runs fast.
#include <vector>

#include "common/results.h"
#include "support/coderfuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  std::vector<uint8_t> v(data + 1, data + size);
  v[1] &= 0xF0;  // memory bits 8-11 cleared: 16 MiB at most
  const uint64_t limit = 1 << 18;
  sz::SourcePtr made;
  std::string error;
  if (sz::NewPpmd8Decoder(sz::SourcePtr(new fuzz::PieceSource(v.data(), v.size(), data[0])), limit, &made, &error) ==
      arc::kOk)
    fuzz::Drain(*made, limit);
  return 0;
}
