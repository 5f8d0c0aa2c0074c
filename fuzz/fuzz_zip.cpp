// A ZIP archive from outside: the central directory is read or refused, and
// every entry read back to the end with sizes and CRCs checked.
#include "sevenzip/detect.h"
#include "sevenzip/zipformat.h"
#include "support/archivecheck.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::BytesFile in(data, size);
  uint64_t base = 0;
  sz::DetectFormat(in, &base);
  sz::ZipReader reader;
  // Encrypted entries meet a password, right or wrong, on damaged data.
  arc::PasswordState password;
  password.Give("PASS", 4, u"PASS", 4);
  reader.password = &password;
  std::string error;
  int r = reader.Open(in, &error);
  fuzz::CheckResult(r);
  if (r != arc::kOk) return 0;
  fuzz::ExtractAll(reader);
  return 0;
}
