// The Implode decoder (ZIP method 6) on outside bytes: [piece seed] [flags:
// bit 1 the 8 KiB window, bit 2 the literal tree] [stream...].
#include "sevenzip/zipmethods.h"
#include "support/coderfuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const uint64_t limit = 1 << 20;
  sz::SourcePtr made;
  std::string error;
  if (sz::NewImplodeDecoder(sz::SourcePtr(new fuzz::PieceSource(data + 2, size - 2, data[0])), data[1], limit, &made,
                            &error) == arc::kOk)
    fuzz::Drain(*made, limit);
  return 0;
}
