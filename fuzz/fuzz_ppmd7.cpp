// The PPMd variant H decoder (7z) on outside bytes: [piece seed] [order]
// [model size in KiB, 16 bits] [stream...]. The model stays at most 64 MiB
// here, so that the fuzzer runs fast; the limits on larger declared sizes are
// checked by the 7z reader's own program.
#include "common/results.h"
#include "support/coderfuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  uint8_t props[5];
  props[0] = data[1];
  uint32_t mem = (fuzz::Le16(data + 2) + 1) << 10;
  for (int i = 0; i < 4; i++) props[1 + i] = uint8_t(mem >> (8 * i));
  const uint64_t limit = 1 << 18;
  sz::SourcePtr made;
  std::string error;
  if (sz::NewPpmd7Decoder(sz::SourcePtr(new fuzz::PieceSource(data + 4, size - 4, data[0])), props, 5, limit, &made,
                          &error) == arc::kOk)
    fuzz::Drain(*made, limit);
  return 0;
}
