// The Reduce decoder (ZIP methods 2 to 5) on outside bytes: [piece seed]
// [factor: 1 + byte % 4] [stream...].
#include "sevenzip/zipmethods.h"
#include "support/coderfuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const uint64_t limit = 1 << 20;
  sz::SourcePtr made;
  std::string error;
  if (sz::NewReduceDecoder(sz::SourcePtr(new fuzz::PieceSource(data + 2, size - 2, data[0])), 1 + data[1] % 4u,
                           limit, &made, &error) == arc::kOk)
    fuzz::Drain(*made, limit);
  return 0;
}
