// Reduce (ZIP methods 2 to 5, compression factors 1 to 4, APPNOTE 5.2): the
// bytes come through follower sets (for each byte, up to 32 bytes that often
// follow it, sent as an index), then a byte 144 (DLE) starts a match whose
// length and distance share their bits by the factor: up to 4096 bytes back,
// lengths of 3 to 4+255+mask. Bytes before the start read as 0.
#include <cstring>

#include "common/messages.h"
#include "common/results.h"
#include "sevenzip/lsbbits.h"
#include "sevenzip/zipmethods.h"

namespace sz {

namespace {

const unsigned kWindow = 1 << 13, kMask = kWindow - 1;
const unsigned kDle = 144;

class ReduceDecoder : public Source {
 public:
  ReduceDecoder(SourcePtr in, unsigned factor, uint64_t outSize)
      : bits_(std::move(in)), factor_(factor), left_(outSize) {
    memset(window_, 0, sizeof window_);
  }

  bool Read(uint8_t* out, size_t size, size_t* got, std::string* error) override {
    *got = 0;
    if (size > left_) size = size_t(left_);
    if (size && !setsRead_ && !ReadSets(error)) return false;
    size_t o = 0;
    while (o < size) {
      if (copyLeft_) {
        uint8_t b = window_[(pos_ - dist_) & kMask];
        window_[pos_++ & kMask] = b;
        out[o++] = b;
        copyLeft_--;
        continue;
      }
      uint32_t c;
      if (!NextChar(&c, error)) return false;
      switch (state_) {
        case 0:
          if (c == kDle) state_ = 1;
          else Put(out, &o, uint8_t(c));
          break;
        case 1:
          if (c == 0) {
            Put(out, &o, kDle);
            state_ = 0;
          } else {
            v_ = c;
            len_ = c & (0xFFu >> factor_);
            state_ = len_ == (0xFFu >> factor_) ? 2 : 3;
          }
          break;
        case 2:
          len_ += c;
          state_ = 3;
          break;
        default:
          dist_ = (v_ >> (8 - factor_)) * 256 + c + 1;
          copyLeft_ = len_ + 3;
          state_ = 0;
          break;
      }
    }
    *got = o;
    left_ -= o;
    return true;
  }

 private:
  void Put(uint8_t* out, size_t* o, uint8_t b) {
    window_[pos_++ & kMask] = b;
    out[(*o)++] = b;
  }

  // The follower sets lead the data, from byte 255 down to byte 0: a 6-bit
  // count, then that many bytes.
  bool ReadSets(std::string* error) {
    for (int j = 255; j >= 0; j--) {
      uint32_t n;
      if (!bits_.Get(6, &n, error)) return false;
      count_[j] = uint8_t(n);
      for (uint32_t i = 0; i < n; i++) {
        uint32_t b;
        if (!bits_.Get(8, &b, error)) return false;
        sets_[j][i] = uint8_t(b);
      }
    }
    setsRead_ = true;
    return true;
  }

  // The next byte of the reduced data: after a byte with followers, a 0 bit
  // and an index into its set, or a 1 bit and the byte itself.
  bool NextChar(uint32_t* c, std::string* error) {
    unsigned n = count_[last_];
    uint32_t escape = 1;
    if (n && !bits_.Get(1, &escape, error)) return false;
    if (escape) {
      if (!bits_.Get(8, c, error)) return false;
    } else {
      unsigned width = 1;  // bits of n - 1, at least one
      while ((1u << width) < n) width++;
      uint32_t i;
      if (!bits_.Get(width, &i, error)) return false;
      if (i >= n) {
        *error = arc::Msg<arc::kMsgDamagedCompressedData>();
        return false;
      }
      *c = sets_[last_][i];
    }
    last_ = *c;
    return true;
  }

  LsbBits bits_;
  unsigned factor_;
  uint64_t left_;
  bool setsRead_ = false;
  uint8_t count_[256] = {};
  uint8_t sets_[256][64];
  unsigned last_ = 0, state_ = 0, v_ = 0, len_ = 0;
  uint8_t window_[kWindow];
  uint64_t pos_ = 0;
  unsigned dist_ = 0, copyLeft_ = 0;
};

}  // namespace

int NewReduceDecoder(SourcePtr in, unsigned factor, uint64_t outSize, SourcePtr* made, std::string* error) {
  if (factor < 1 || factor > 4) {
    *error = arc::Msg<arc::kMsgDamagedCompressedData>();
    return arc::kErrDamaged;
  }
  made->reset(new ReduceDecoder(std::move(in), factor, outSize));
  return arc::kOk;
}

}  // namespace sz
