// The bit reader of PKZIP's old methods (Shrink, Reduce, Implode): bits are
// taken from each byte's lowest bit up, and a value's first bit is its lowest.
#pragma once
#include <cstdint>
#include <string>

#include "common/messages.h"
#include "sevenz/coder.h"

namespace sz {

class LsbBits {
 public:
  explicit LsbBits(SourcePtr in) : feed_(std::move(in), nullptr, 1 << 16) {}

  // Reads n (at most 24) bits into *v; false, with *error, when the data end
  // first or cannot be read.
  bool Get(unsigned n, uint32_t* v, std::string* error) {
    while (count_ < n) {
      if (!feed_.Fill(error)) return false;
      if (feed_.n == 0) {
        *error = arc::Msg<arc::kMsgTruncatedData>();
        return false;
      }
      bits_ |= uint32_t(*feed_.p) << count_;
      feed_.Use(1);
      count_ += 8;
    }
    *v = bits_ & ((1u << n) - 1);
    bits_ >>= n;
    count_ -= n;
    return true;
  }

 private:
  Feed feed_;
  uint32_t bits_ = 0;
  unsigned count_ = 0;
};

}  // namespace sz
