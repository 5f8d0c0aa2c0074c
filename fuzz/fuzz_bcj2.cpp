// The BCJ2 decoder on outside bytes: [piece seed] [call size, jump size,
// range coder size: 16 bits each] [call] [jump] [range coder] [main...]; the
// output size is what the streams add up to, plus the seed's low bits (so
// that sizes which do not add up are met too).
#include <vector>

#include "common/results.h"
#include "support/coderfuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 7) return 0;
  size_t len[4];
  len[1] = fuzz::Le16(data + 1), len[2] = fuzz::Le16(data + 3), len[3] = fuzz::Le16(data + 5);
  size_t at = 7;
  const uint8_t* start[4];
  for (int s = 1; s < 4; s++) {
    len[s] = std::min(len[s], size - at);
    start[s] = data + at;
    at += len[s];
  }
  start[0] = data + at;
  len[0] = size - at;
  std::vector<sz::SourcePtr> in;
  std::vector<uint64_t> sizes;
  for (int s = 0; s < 4; s++) {
    in.emplace_back(new fuzz::PieceSource(start[s], len[s], uint8_t(data[0] + s)));
    sizes.push_back(len[s]);
  }
  uint64_t out = len[0] + len[1] + len[2] + (data[0] & 3);
  sz::SourcePtr made;
  std::string error;
  if (sz::NewBcj2Decoder(std::move(in), sizes, out, &made, &error) == arc::kOk) fuzz::Drain(*made, out);
  return 0;
}
