// The ZIP method dispatch on outside bytes: [piece seed] [method index]
// [recorded size, 16 bits, in steps of 32 bytes] [the entry's compressed
// data...], through NewZipDecoder as the ZIP reader calls it. The memory file
// system reports worker threads, so that BZip2 entries of 1 MiB and more go
// to the threaded decoder.
#include <vector>

#include "common/results.h"
#include "sevenzip/zipmethods.h"
#include "support/memfs.h"
#include "support/coderfuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const uint16_t kMethods[] = {0, 8, 9, 12, 14, 20, 93, 95, 98, 1, 6, 10, 99};
  static bool threads = (arc::MemFsSetWorkerThreads(2), true);
  (void)threads;
  if (size < 4) return 0;
  uint16_t method = kMethods[data[1] % (sizeof kMethods / sizeof kMethods[0])];
  std::vector<uint8_t> packed(data + 4, data + size);
  // PPMd's model size sits in its first two bytes: 16 MiB at most here.
  if (method == 98 && packed.size() >= 2) packed[1] &= 0xF0;
  uint64_t uncomp = fuzz::Le16(data + 2) * 32;
  std::vector<uint8_t> kept;
  sz::SourcePtr made;
  std::string error;
  int r = sz::NewZipDecoder(method, 0, sz::SourcePtr(new fuzz::PieceSource(packed.data(), packed.size(), data[0])),
                            uncomp, &kept, &made, &error);
  // Stored data pass as they are: the reader checks their size itself.
  if (r == arc::kOk) fuzz::Drain(*made, method == 0 ? packed.size() : uncomp);
  else if (error.empty()) abort();
  return 0;
}
