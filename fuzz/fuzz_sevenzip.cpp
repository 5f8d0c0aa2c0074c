// 7-zip32.dll's own commands on an archive from outside (ZIP or 7z, told by
// its bytes): t (test) and x (extract, as the program sends it) through the
// library's handlers, the files in memory. Results stay in the table and
// nothing is created outside the extraction folder.
#include "support/librun.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::TestAndExtract(data, size, "t \"C:\\in\\archive\"", "x \"C:\\in\\archive\" -o\"C:\\out\\\" *");
  return 0;
}
