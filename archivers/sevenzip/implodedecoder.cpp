// Implode (ZIP method 6, APPNOTE 5.3): matches in a 4 KiB or 8 KiB window
// (flag bit 1) whose lengths and distances' high bits, and with three trees
// (flag bit 2) the literals too, are Shannon-Fano coded. The trees lead the
// data as runs of bit lengths; the codes are given out from the longest up,
// and each code is sent from its highest bit down.
// Bytes before the start read as 0.
#include <algorithm>
#include <cstring>

#include "common/messages.h"
#include "common/results.h"
#include "sevenzip/lsbbits.h"
#include "sevenzip/zipmethods.h"

namespace sz {

namespace {

const unsigned kWindow = 1 << 13, kMask = kWindow - 1;
const int kMaxBits = 16;

// A Shannon-Fano code: the codes of one length are consecutive numbers, so
// the symbols are walked length by length.
struct Tree {
  uint16_t count[kMaxBits + 1];
  uint32_t first[kMaxBits + 1];  // the lowest code of each length
  uint16_t symbol[256];          // by length, then by code
  uint16_t offset[kMaxBits + 1];

  // From the stored runs of bit lengths of n symbols; false when they do not
  // make n lengths or a code.
  bool Read(LsbBits& bits, unsigned n, std::string* error) {
    uint32_t bytes;
    if (!bits.Get(8, &bytes, error)) return false;
    uint8_t len[256];
    unsigned k = 0;
    for (uint32_t b = 0; b <= bytes; b++) {
      uint32_t v;
      if (!bits.Get(8, &v, error)) return false;
      unsigned run = (v >> 4) + 1, l = (v & 15) + 1;
      if (k + run > n) return Bad(error);
      while (run--) len[k++] = uint8_t(l);
    }
    if (k != n) return Bad(error);
    // Sorted by length (stable), the codes are counted up from 0 starting at
    // the last symbol, each one 2^(16 - length) past the one before.
    memset(count, 0, sizeof count);
    for (unsigned i = 0; i < n; i++) count[len[i]]++;
    uint32_t code = 0;  // in 16-bit units, longest lengths first
    for (int l = kMaxBits; l >= 1; l--) {
      first[l] = code >> (16 - l);
      code += uint32_t(count[l]) << (16 - l);
      if (code > 1u << 16) return Bad(error);
    }
    offset[1] = 0;
    for (int l = 1; l < kMaxBits; l++) offset[l + 1] = uint16_t(offset[l] + count[l]);
    // Within a length the later symbol has the lower code.
    for (int l = 1; l <= kMaxBits; l++) {
      unsigned at = offset[l];
      for (int i = int(n) - 1; i >= 0; i--)
        if (len[i] == l) symbol[at++] = uint16_t(i);
    }
    return true;
  }

  bool Decode(LsbBits& bits, unsigned* sym, std::string* error) const {
    uint32_t code = 0;
    for (int l = 1; l <= kMaxBits; l++) {
      uint32_t b;
      if (!bits.Get(1, &b, error)) return false;
      code = code << 1 | b;
      if (code - first[l] < count[l]) {
        *sym = symbol[offset[l] + (code - first[l])];
        return true;
      }
    }
    return Bad(error);
  }

  static bool Bad(std::string* error) {
    *error = arc::Msg<arc::kMsgDamagedCompressedData>();
    return false;
  }
};

class ImplodeDecoder : public Source {
 public:
  ImplodeDecoder(SourcePtr in, bool bigWindow, bool literalTree, uint64_t outSize)
      : bits_(std::move(in)), big_(bigWindow), literals_(literalTree), left_(outSize) {
    memset(window_, 0, sizeof window_);
  }

  bool Read(uint8_t* out, size_t size, size_t* got, std::string* error) override {
    *got = 0;
    if (size > left_) size = size_t(left_);
    if (size && !treesRead_) {
      if (literals_ && !lit_.Read(bits_, 256, error)) return false;
      if (!len_.Read(bits_, 64, error) || !dist_.Read(bits_, 64, error)) return false;
      treesRead_ = true;
    }
    size_t o = 0;
    while (o < size) {
      if (copyLeft_) {
        unsigned n = unsigned(std::min<size_t>(copyLeft_, size - o));
        for (unsigned i = 0; i < n; i++) {
          uint8_t b = window_[(pos_ - from_) & kMask];
          window_[pos_++ & kMask] = b;
          out[o++] = b;
        }
        copyLeft_ -= n;
        continue;
      }
      uint32_t literal;
      if (!bits_.Get(1, &literal, error)) return false;
      if (literal) {
        unsigned c;
        if (literals_) {
          if (!lit_.Decode(bits_, &c, error)) return false;
        } else {
          uint32_t v;
          if (!bits_.Get(8, &v, error)) return false;
          c = v;
        }
        window_[pos_++ & kMask] = uint8_t(c);
        out[o++] = uint8_t(c);
        continue;
      }
      uint32_t low;
      unsigned high, length;
      if (!bits_.Get(big_ ? 7 : 6, &low, error) || !dist_.Decode(bits_, &high, error) ||
          !len_.Decode(bits_, &length, error))
        return false;
      if (length == 63) {
        uint32_t more;
        if (!bits_.Get(8, &more, error)) return false;
        length += more;
      }
      from_ = ((high << (big_ ? 7 : 6)) | low) + 1;
      copyLeft_ = length + (literals_ ? 3 : 2);
    }
    *got = o;
    left_ -= o;
    return true;
  }

 private:
  LsbBits bits_;
  bool big_, literals_;
  uint64_t left_;
  bool treesRead_ = false;
  Tree lit_, len_, dist_;
  uint8_t window_[kWindow];
  uint64_t pos_ = 0;
  unsigned from_ = 0, copyLeft_ = 0;
};

}  // namespace

int NewImplodeDecoder(SourcePtr in, uint16_t flags, uint64_t outSize, SourcePtr* made, std::string*) {
  made->reset(new ImplodeDecoder(std::move(in), (flags & 2) != 0, (flags & 4) != 0, outSize));
  return arc::kOk;
}

}  // namespace sz
