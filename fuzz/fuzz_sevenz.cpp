// A 7z archive from outside: the signature header and the (plain or packed)
// header are read or refused, and every entry decoded with CRCs checked.
#include "sevenzip/sevenzformat.h"
#include "support/archivecheck.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::BytesFile in(data, size);
  uint64_t base = 0;
  if (sz::DetectFormat(in, &base) != sz::Format::kSevenZ) base = 0;
  sz::SevenZReader reader;
  std::string error;
  int r = reader.Open(in, base, &error);
  fuzz::CheckResult(r);
  if (r != arc::kOk) return 0;
  fuzz::ExtractAll(reader);
  return 0;
}
