// Shrink (ZIP method 1, APPNOTE 5.1): LZW whose codes grow from 9 to 13 bits
// only when the compressor says so (code 256 then 1), and whose table is
// never emptied: code 256 then 2 frees the leaves (codes that no other code
// extends), and new strings take the lowest free codes first. A freed code
// keeps its string until its slot is taken again, so that the string after
// a clear may still extend the one before it.
#include <cstring>

#include "common/messages.h"
#include "common/results.h"
#include "sevenzip/lsbbits.h"
#include "sevenzip/zipmethods.h"

namespace sz {

namespace {

const unsigned kCodes = 1 << 13;
const unsigned kControl = 256, kFirstFree = 257;
const int16_t kLiteral = -1;

class ShrinkDecoder : public Source {
 public:
  ShrinkDecoder(SourcePtr in, uint64_t outSize) : bits_(std::move(in)), left_(outSize) {
    for (unsigned c = 0; c < kCodes; c++) {
      prefix_[c] = kLiteral;
      suffix_[c] = uint8_t(c);
      used_[c] = c <= kControl;  // 256 is never given to a string
    }
  }

  bool Read(uint8_t* out, size_t size, size_t* got, std::string* error) override {
    *got = 0;
    if (size > left_) size = size_t(left_);
    size_t o = 0;
    while (o < size) {
      if (pending_ < kCodes) {  // the rest of the last string, first byte first
        size_t n = std::min<size_t>(kCodes - pending_, size - o);
        memcpy(out + o, stack_ + pending_, n);
        pending_ += unsigned(n);
        o += n;
        continue;
      }
      if (!NextString(error)) return false;
    }
    *got = o;
    left_ -= o;
    return true;
  }

 private:
  bool Bad(std::string* error) {
    *error = arc::Msg<arc::kMsgDamagedCompressedData>();
    return false;
  }

  // Reads codes up to the next string and puts its bytes on the stack.
  bool NextString(std::string* error) {
    uint32_t code;
    for (;;) {
      if (!bits_.Get(width_, &code, error)) return false;
      if (code != kControl) break;
      uint32_t what;
      if (!bits_.Get(width_, &what, error)) return false;
      if (what == 1 && width_ < 13) width_++;
      else if (what == 2) PartialClear();
      else return Bad(error);
    }
    bool known = used_[code];
    unsigned added = kCodes;  // the slot this code defines, if any
    if (prev_ < 0) {
      if (code >= kControl) return Bad(error);  // the first code is a byte
    } else if (free_ < kCodes) {
      if (!known && code != free_) return Bad(error);
      // The string before this one, extended by this one's first byte. The
      // compressor defines it before it looks for this string, so this
      // string may pass through it (for the code being defined right now it
      // starts there); its first byte is the first byte of the string before.
      added = free_;
      prefix_[added] = int16_t(prev_);
      used_[added] = true;
      do free_++;
      while (free_ < kCodes && used_[free_]);
    } else if (!known) {
      return Bad(error);
    }
    prev_ = int(code);
    // The byte the string starts with: a slot taken again after a clear
    // changes the strings of the codes that extend it, so it is found by
    // walking, never kept per code. A chain longer than the table can hold
    // (a code that names itself) is damage.
    unsigned c = code, steps = 0;
    while (prefix_[c] != kLiteral) {
      if (++steps >= kCodes) return Bad(error);
      c = unsigned(prefix_[c]);
    }
    if (added < kCodes) suffix_[added] = uint8_t(c);
    unsigned at = kCodes;
    for (c = code;; c = unsigned(prefix_[c])) {
      stack_[--at] = suffix_[c];
      if (prefix_[c] == kLiteral) break;
    }
    pending_ = at;
    return true;
  }

  // Frees every string code that no code in use extends.
  void PartialClear() {
    static_assert(kCodes % 8 == 0, "bit set");
    uint8_t parent[kCodes / 8] = {};
    for (unsigned c = kFirstFree; c < kCodes; c++)
      if (used_[c]) parent[prefix_[c] >> 3] |= uint8_t(1 << (prefix_[c] & 7));
    for (unsigned c = kFirstFree; c < kCodes; c++)
      if (used_[c] && !(parent[c >> 3] & (1 << (c & 7)))) used_[c] = false;
    free_ = kFirstFree;
    while (free_ < kCodes && used_[free_]) free_++;
  }

  LsbBits bits_;
  uint64_t left_;
  int16_t prefix_[kCodes];  // kLiteral for the bytes
  uint8_t suffix_[kCodes];
  bool used_[kCodes];
  uint8_t stack_[kCodes];
  unsigned pending_ = kCodes;  // where the string's bytes not yet given start
  unsigned width_ = 9;
  unsigned free_ = kFirstFree;  // the lowest free code, kCodes when none
  int prev_ = -1;
};

}  // namespace

int NewShrinkDecoder(SourcePtr in, uint64_t outSize, SourcePtr* made, std::string*) {
  made->reset(new ShrinkDecoder(std::move(in), outSize));
  return arc::kOk;
}

}  // namespace sz
