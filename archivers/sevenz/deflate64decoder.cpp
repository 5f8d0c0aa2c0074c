// Deflate64 ("enhanced deflate", ZIP method 9, 7z method 040109): Deflate
// (RFC 1951) with three changes: the window is 64 KiB, length code 285
// carries 16 extra bits over a base of 3 (lengths 3 to 65538) instead of
// meaning 258, and distance codes 30 and 31 (bases 32769 and 49153, 14 extra
// bits each) reach the far half of the window.
#include <algorithm>
#include <cstring>

#include "common/messages.h"
#include "common/results.h"
#include "sevenz/coder.h"

namespace sz {

namespace {

const unsigned kWindow = 1 << 16, kMask = kWindow - 1;
const int kMaxBits = 15;
const int kFastBits = 10;

const uint16_t kLengthBase[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                  31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 3};
const uint8_t kLengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                  2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 16};
const uint16_t kDistBase[32] = {1,    2,    3,    4,    5,    7,     9,     13,    17,    25,   33,
                                49,   65,   97,   129,  193,  257,   385,   513,   769,   1025, 1537,
                                2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577, 32769, 49153};
const uint8_t kDistExtra[32] = {0, 0, 0, 0, 1, 1, 2,  2,  3,  3,  4,  4,  5,  5,  6,  6,
                                7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13, 14, 14};
// The order in which the code length code lengths are stored.
const uint8_t kClOrder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};

// A canonical Huffman code: codes of up to kFastBits bits are looked up in one
// step (the stream sends codes from their first bit, so the table is indexed
// by the bits reversed); longer ones are walked length by length.
struct Huffman {
  uint16_t fast[1 << kFastBits];  // symbol << 4 | length, 0: longer code or none
  uint16_t count[kMaxBits + 1];
  uint16_t symbol[320];
  // False for lengths that over-subscribe the code.
  bool Build(const uint8_t* lengths, int n) {
    memset(count, 0, sizeof count);
    for (int i = 0; i < n; i++) count[lengths[i]]++;
    count[0] = 0;
    int left = 1;
    for (int len = 1; len <= kMaxBits; len++) {
      left = (left << 1) - count[len];
      if (left < 0) return false;
    }
    uint16_t offs[kMaxBits + 2];
    offs[1] = 0;
    for (int len = 1; len <= kMaxBits; len++) offs[len + 1] = uint16_t(offs[len] + count[len]);
    for (int i = 0; i < n; i++)
      if (lengths[i]) symbol[offs[lengths[i]]++] = uint16_t(i);
    memset(fast, 0, sizeof fast);
    unsigned code = 0, k = 0;
    for (int len = 1; len <= kFastBits; len++) {
      for (unsigned j = 0; j < count[len]; j++, k++, code++) {
        unsigned rev = 0;
        for (int b = 0; b < len; b++) rev |= ((code >> b) & 1) << (len - 1 - b);
        for (unsigned f = rev; f < (1u << kFastBits); f += 1u << len) fast[f] = uint16_t(symbol[k] << 4 | len);
      }
      code <<= 1;
    }
    return true;
  }
};

class Deflate64Decoder : public Source {
 public:
  Deflate64Decoder(SourcePtr in, uint64_t outSize) : feed_(std::move(in), nullptr, 1 << 16), left_(outSize) {}

  bool Read(uint8_t* out, size_t size, size_t* got, std::string* error) override {
    *got = 0;
    if (size > left_) size = size_t(left_);
    size_t o = 0;
    error_ = error;
    while (o < size) {
      if (copyLen_) {  // a match or a stored block not yet given out
        unsigned n = unsigned(std::min<size_t>(copyLen_, size - o));
        if (stored_) {
          if (!StoredBytes(out + o, n)) return false;
          if (n == 0) break;
        } else {
          for (unsigned i = 0; i < n; i++) {
            uint8_t b = window_[(pos_ - dist_) & kMask];
            window_[pos_++ & kMask] = b;
            out[o + i] = b;
          }
        }
        copyLen_ -= n;
        o += n;
        continue;
      }
      if (state_ == kBlockEnd) {
        if (last_) break;
        if (!BlockHeader() || failed_) return false;
        if (state_ == kTruncated) break;
        continue;
      }
      if (state_ == kTruncated) break;
      // Codes of a Huffman block.
      int sym = Decode(lit_);
      if (failed_) return false;
      if (sym < 0) {
        if (state_ == kTruncated) break;
        return false;
      }
      if (sym < 256) {
        window_[pos_++ & kMask] = uint8_t(sym);
        out[o++] = uint8_t(sym);
        continue;
      }
      if (sym == 256) {
        state_ = kBlockEnd;
        continue;
      }
      sym -= 257;
      if (sym >= 29) return Bad();
      uint32_t len = kLengthBase[sym] + Bits(kLengthExtra[sym]);
      int d = Decode(dist_code_);
      if (failed_) return false;
      if (d < 0) {
        if (state_ == kTruncated) break;
        return false;
      }
      if (d >= 32) return Bad();
      uint32_t dist = kDistBase[d] + Bits(kDistExtra[d]);
      if (failed_) return false;
      if (state_ == kTruncated) break;
      if (dist > pos_) return Bad();
      copyLen_ = len;
      dist_ = dist;
      stored_ = false;
    }
    *got = o;
    left_ -= o;
    return true;
  }

 private:
  enum State { kBlockEnd, kHuffman, kTruncated };

  bool Bad() {
    *error_ = arc::Msg<arc::kMsgDamagedCompressedData>();
    return false;
  }

  // At least need bits in the bit buffer; past the data the missing bits read
  // as 0 and the block is marked truncated once any of them is used.
  void Need(int need) {
    while (bitCount_ < need) {
      if (feed_.n == 0 && !feed_.ended && !feed_.Fill(error_)) failed_ = true;
      uint64_t byte = 0;
      if (feed_.n) {
        byte = *feed_.p;
        feed_.Use(1);
      } else {
        padBits_ += 8;
      }
      bits_ |= byte << bitCount_;
      bitCount_ += 8;
    }
  }
  void Drop(int n) {
    bits_ >>= n;
    bitCount_ -= n;
    if (bitCount_ < padBits_) state_ = kTruncated;
  }
  uint32_t Bits(int n) {
    if (n == 0) return 0;
    Need(n);
    uint32_t v = uint32_t(bits_ & ((uint64_t(1) << n) - 1));
    Drop(n);
    return v;
  }
  int Decode(const Huffman& h) {
    Need(kMaxBits);
    if (failed_) return -1;
    unsigned e = h.fast[bits_ & ((1u << kFastBits) - 1)];
    if (e) {
      Drop(e & 15);
      return state_ == kTruncated ? -1 : int(e >> 4);
    }
    // Longer codes: canonical decoding, first bit first.
    int code = 0, first = 0, index = 0;
    for (int len = 1; len <= kMaxBits; len++) {
      code |= int((bits_ >> (len - 1)) & 1);
      int count = h.count[len];
      if (code - count < first) {
        Drop(len);
        return state_ == kTruncated ? -1 : h.symbol[index + (code - first)];
      }
      index += count;
      first += count;
      first <<= 1;
      code <<= 1;
    }
    Bad();
    return -1;
  }

  bool StoredBytes(uint8_t* out, unsigned& n) {
    unsigned done = 0;
    // Whole bytes still in the bit buffer come first.
    while (done < n && bitCount_ >= 8 && bitCount_ - 8 >= padBits_) {
      uint8_t b = uint8_t(bits_);
      Drop(8);
      window_[pos_++ & kMask] = b;
      out[done++] = b;
    }
    while (done < n) {
      if (!feed_.Fill(error_)) return false;
      if (feed_.n == 0) {
        state_ = kTruncated;
        break;
      }
      unsigned k = unsigned(std::min<size_t>(feed_.n, n - done));
      for (unsigned i = 0; i < k; i++) window_[(pos_ + i) & kMask] = feed_.p[i];
      memcpy(out + done, feed_.p, k);
      pos_ += k;
      feed_.Use(k);
      done += k;
    }
    n = done;
    if (state_ == kTruncated) copyLen_ = done;
    return true;
  }

  bool BlockHeader() {
    last_ = Bits(1) != 0;
    unsigned type = Bits(2);
    if (state_ == kTruncated || failed_) return !failed_;
    if (type == 0) {
      Drop(bitCount_ & 7);  // to a byte boundary
      uint8_t h[4];
      for (int i = 0; i < 4; i++) h[i] = uint8_t(Bits(8));
      if (state_ == kTruncated || failed_) return !failed_;
      unsigned len = h[0] | (h[1] << 8), nlen = h[2] | (h[3] << 8);
      if (len != (~nlen & 0xFFFF)) return Bad();
      copyLen_ = len;
      stored_ = true;
      state_ = kBlockEnd;
      return true;
    }
    if (type == 1) {
      uint8_t l[320];
      for (int i = 0; i < 288; i++) l[i] = i < 144 ? 8 : i < 256 ? 9 : i < 280 ? 7 : 8;
      lit_.Build(l, 288);
      for (int i = 0; i < 32; i++) l[i] = 5;
      dist_code_.Build(l, 32);
      state_ = kHuffman;
      return true;
    }
    if (type == 3) return Bad();
    unsigned nlit = Bits(5) + 257, ndist = Bits(5) + 1, ncl = Bits(4) + 4;
    if (nlit > 286) return Bad();
    uint8_t cl[19] = {0};
    for (unsigned i = 0; i < ncl; i++) cl[kClOrder[i]] = uint8_t(Bits(3));
    Huffman& clh = lit_;
    if (!clh.Build(cl, 19)) return Bad();
    uint8_t lengths[320];
    unsigned i = 0;
    while (i < nlit + ndist) {
      int sym = Decode(clh);
      if (sym < 0) return state_ == kTruncated && !failed_;
      if (sym < 16) {
        lengths[i++] = uint8_t(sym);
        continue;
      }
      unsigned rep;
      uint8_t val = 0;
      if (sym == 16) {
        if (i == 0) return Bad();
        val = lengths[i - 1];
        rep = 3 + Bits(2);
      } else if (sym == 17) {
        rep = 3 + Bits(3);
      } else {
        rep = 11 + Bits(7);
      }
      if (i + rep > nlit + ndist) return Bad();
      while (rep--) lengths[i++] = val;
    }
    if (state_ == kTruncated) return !failed_;
    if (lengths[256] == 0) return Bad();
    if (!lit_.Build(lengths, int(nlit)) || !dist_code_.Build(lengths + nlit, int(ndist)))
      return Bad();
    state_ = kHuffman;
    return true;
  }

  Feed feed_;
  uint64_t left_;
  std::string* error_ = nullptr;
  uint64_t bits_ = 0;
  int bitCount_ = 0, padBits_ = 0;
  bool failed_ = false, last_ = false, stored_ = false;
  State state_ = kBlockEnd;
  uint64_t pos_ = 0;  // bytes decoded so far; the window is indexed by its low 16 bits
  uint32_t dist_ = 0, copyLen_ = 0;
  Huffman lit_, dist_code_;
  uint8_t window_[kWindow];
};

}  // namespace

int NewDeflate64Decoder(SourcePtr in, uint64_t outSize, SourcePtr* made, std::string* error) {
  (void)error;
  made->reset(new Deflate64Decoder(std::move(in), outSize));
  return arc::kOk;
}

}  // namespace sz
