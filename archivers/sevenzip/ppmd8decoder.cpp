// PPMd variant I revision 1 (ZIP method 98), through the LZMA SDK's Ppmd8.
// The data start with two bytes (little-endian): bits 0-3 the model order
// minus 1, bits 4-11 the memory size in MiB minus 1, bits 12-15 the restore
// method (0 restart, 1 cut off).
#include <Ppmd8.h>

#include "common/messages.h"
#include "common/results.h"
#include "sevenz/coder.h"
#include "sevenz/ppmdinput.h"
#include "sevenz/sdkalloc.h"

namespace sz {

namespace {

// Start must run once before Read: it takes the two parameter bytes off feed_, and the range coder
// then reads on from the same feed_ through input_.
class Ppmd8Decoder : public Source {
 public:
  Ppmd8Decoder(SourcePtr in, uint64_t outSize)
      : feed_(std::move(in), nullptr, 1 << 16), input_(&feed_), left_(outSize) {
    // Puts the model in an empty state, so that the destructor can free it even when Start fails
    // before the allocation.
    Ppmd8_Construct(&ppmd_);
  }
  ~Ppmd8Decoder() override { Ppmd8_Free(&ppmd_, &kSdkAlloc); }

  int Start(std::string* error) {
    uint8_t h[2];
    size_t got = 0;
    if (!feed_.Take(h, 2, &got, error)) return arc::kErrDamaged;
    if (got < 2) {
      *error = arc::Msg<arc::kMsgTruncatedData>();
      return arc::kErrDamaged;
    }
    unsigned v = h[0] | (h[1] << 8);
    unsigned order = (v & 0xF) + 1, restore = v >> 12;
    // Bytes F7 00 give v = 0xF7: order 7 + 1 = 8, memory (15 + 1) << 20 = 16 MiB, restore 0. The
    // largest value, 256 MiB, still fits 32 bits.
    uint32_t mem = (((v >> 4) & 0xFF) + 1) << 20;
    if (order < PPMD8_MIN_ORDER || restore > PPMD8_RESTORE_METHOD_CUT_OFF) {
      *error = arc::Msg<arc::kMsgBadProperties>("PPMd");
      return arc::kErrUnsupported;
    }
    if (mem > PpmdMemoryLimit(left_)) {
      *error = arc::Msg<arc::kMsgPpmdModelTooLarge>();
      return arc::kErrMemory;
    }
    if (!Ppmd8_Alloc(&ppmd_, mem, &kSdkAlloc)) {
      *error = arc::Msg<arc::kMsgPpmdNoMemory>();
      return arc::kErrMemory;
    }
    // Set before the range decoder starts, since that already reads its first bytes through it. A
    // bad start is only noted in started_; the first Read that wants data reports it.
    ppmd_.Stream.In = &input_.vt;
    started_ = Ppmd8_Init_RangeDec(&ppmd_) != 0;
    Ppmd8_Init(&ppmd_, order, restore);
    return arc::kOk;
  }

  bool Read(uint8_t* buf, size_t size, size_t* got, std::string* error) override {
    *got = 0;
    if (size > left_) size = size_t(left_);
    if (size == 0 || ended_) return true;
    if (!started_) return Bad(arc::Msg<arc::kMsgDamagedMethodData>("PPMd"), error);
    size_t i = 0;
    int sym = 0;
    for (; i < size; i++) {
      sym = Ppmd8_DecodeSymbol(&ppmd_);
      // A symbol that came with overrun set is dropped even if it looks like a byte.
      if (sym < 0 || input_.overrun) break;
      buf[i] = Byte(sym);
    }
    // Comes before the counts are updated, so a failed read leaves *got at 0.
    if (input_.failed) return Bad(input_.error, error);
    left_ -= i;
    *got = i;
    // An overrun gives a short count and no error here, as the end marker does; another negative
    // symbol means damaged data.
    if (i < size) {
      // The end marker ends the data early; the caller sees the shortfall.
      if (sym == PPMD8_SYM_END && !input_.overrun)
        ended_ = true;
      else if (!input_.overrun)
        return Bad(arc::Msg<arc::kMsgDamagedMethodData>("PPMd"), error);
    }
    return true;
  }

 private:
  bool Bad(const std::string& what, std::string* error) {
    *error = what;
    return false;
  }
  CPpmd8 ppmd_;
  Feed feed_;
  PpmdInput input_;
  uint64_t left_;
  bool started_ = false, ended_ = false;
};

}  // namespace

int NewPpmd8Decoder(SourcePtr in, uint64_t outSize, SourcePtr* made, std::string* error) {
  std::unique_ptr<Ppmd8Decoder> d(new Ppmd8Decoder(std::move(in), outSize));
  int r = d->Start(error);
  if (r != arc::kOk) return r;
  *made = std::move(d);
  return arc::kOk;
}

}  // namespace sz
