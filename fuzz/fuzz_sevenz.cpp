// A 7z archive from outside: the signature header and the (plain or packed)
// header are read or refused, and every entry decoded with CRCs checked.
// Before reading, the two CRCs of the signature header are made to match the
// bytes (the start header's and the next header's), so that mutations reach
// the header parser instead of stopping at the first check; fuzz_sevenzip
// feeds the bytes unchanged.
#include <zlib.h>

#include <cstring>
#include <vector>

#include "sevenzip/detect.h"
#include "sevenz/sevenzread.h"
#include "support/archivecheck.h"

static void FixCrcs(std::vector<uint8_t>& v) {
  static const uint8_t kSig[6] = {'7', 'z', 0xBC, 0xAF, 0x27, 0x1C};
  if (v.size() < 32 || memcmp(v.data(), kSig, 6) != 0) return;
  uint64_t offset = arc::Get64(&v[12]), size = arc::Get64(&v[20]);
  if (offset <= v.size() - 32 && size <= v.size() - 32 - offset) {
    uint32_t crc = uint32_t(crc32(0, &v[32 + offset], uInt(size)));
    for (int i = 0; i < 4; i++) v[28 + i] = uint8_t(crc >> (8 * i));
  }
  uint32_t start = uint32_t(crc32(0, &v[12], 20));
  for (int i = 0; i < 4; i++) v[8 + i] = uint8_t(start >> (8 * i));
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> bytes(data, data + size);
  FixCrcs(bytes);
  fuzz::BytesFile in(bytes.data(), bytes.size());
  uint64_t base = 0;
  if (sz::DetectFormat(in, &base) != sz::Format::kSevenZ) base = 0;
  sz::SevenZReader reader;
  // Encrypted entries meet a password, right or wrong, on damaged data.
  arc::PasswordState password;
  password.Give("PASS", 4, u"PASS", 4);
  reader.password = &password;
  std::string error;
  int r = reader.Open(in, base, &error);
  fuzz::CheckResult(r);
  if (r != arc::kOk) return 0;
  fuzz::ExtractAll(reader);
  return 0;
}
