// UNLHA32.DLL's own commands on an archive from outside: t (test) and x
// (extract with paths, as the program sends it) through the library's
// handlers, the files in memory. Results stay in the table and nothing is
// created outside the extraction folder.
#include "support/librun.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::TestAndExtract(data, size, "t \"C:\\in\\archive\"", "x -+ -a2 -jf0 \"C:\\in\\archive\" \"C:\\out\\\" *");
  return 0;
}
