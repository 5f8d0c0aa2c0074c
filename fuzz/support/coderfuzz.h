// What the decoder fuzz programs share: compressed bytes from the fuzzer's
// input as a Source that gives them in uneven pieces (so that every block
// boundary of a decoder is met), and a drain that reads a stage to its end.
#pragma once
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "common/results.h"
#include "sevenz/coder.h"

namespace fuzz {

class PieceSource : public sz::Source {
 public:
  PieceSource(const uint8_t* data, size_t size, uint8_t seed) : data_(data), size_(size), step_(seed | 1) {}
  bool Read(uint8_t* buf, size_t size, size_t* got, std::string*) override {
    size_t piece = 1 + (step_ * 2654435761u + pos_) % 5000;
    size_t k = std::min(std::min(size, piece), size_ - pos_);
    if (k) memcpy(buf, data_ + pos_, k);
    pos_ += k;
    *got = k;
    return true;
  }

 private:
  const uint8_t* data_;
  size_t size_, pos_ = 0;
  uint32_t step_;
};

// Reads the stage until it ends or fails; it must never give more than limit.
inline void Drain(sz::Source& s, uint64_t limit) {
  static uint8_t buf[1 << 16];
  uint64_t total = 0;
  std::string error;
  for (size_t ask = 1;; ask = ask * 3 % sizeof buf + 1) {
    size_t got = 0;
    if (!s.Read(buf, ask, &got, &error)) {
      if (error.empty()) abort();  // a failure must say why
      return;
    }
    if (got > ask) abort();
    if (got == 0) return;
    total += got;
    if (total > limit) abort();
  }
}

inline uint32_t Le16(const uint8_t* p) { return p[0] | (p[1] << 8); }

}  // namespace fuzz
