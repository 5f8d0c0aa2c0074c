// The Shrink decoder (ZIP method 1) on outside bytes: [piece seed] [stream...].
#include "sevenzip/zipmethods.h"
#include "support/coderfuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const uint64_t limit = 1 << 20;
  sz::SourcePtr made;
  std::string error;
  if (sz::NewShrinkDecoder(sz::SourcePtr(new fuzz::PieceSource(data + 1, size - 1, data[0])), limit, &made,
                           &error) == arc::kOk)
    fuzz::Drain(*made, limit);
  return 0;
}
