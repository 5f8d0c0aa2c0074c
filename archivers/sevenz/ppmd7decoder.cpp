// PPMd variant H (7z method 030401) with 7z's range coder, through the LZMA
// SDK's Ppmd7. Properties: the model order (one byte) and the model's memory
// size (32 bits). The stream holds no end marker: the recorded size ends it,
// and the range coder's code must then be 0.
#include <Ppmd7.h>

#include "common/messages.h"
#include "common/results.h"
#include "sevenz/coder.h"
#include "sevenz/ppmdinput.h"
#include "sevenz/sdkalloc.h"

namespace sz {

namespace {

// Decodes a PPMd stream into a pull-style Source. NewPpmd7Decoder checks the properties and the
// memory they ask for, then Start allocates the model and reads the range coder's first bytes.
// Read then decodes one symbol per output byte, pulling input through input_ from feed_, until
// left_ reaches 0. The SDK state points into this object, so it must stay at one address.
class Ppmd7Decoder : public Source {
 public:
  Ppmd7Decoder(SourcePtr in, uint64_t outSize)
      : feed_(std::move(in), nullptr, 1 << 16), input_(&feed_), left_(outSize) {
    Ppmd7_Construct(&ppmd_);
  }
  ~Ppmd7Decoder() override { Ppmd7_Free(&ppmd_, &kSdkAlloc); }

  int Start(unsigned order, uint32_t mem, std::string* error) {
    if (!Ppmd7_Alloc(&ppmd_, mem, &kSdkAlloc)) {
      *error = arc::Msg<arc::kMsgPpmdNoMemory>();
      return arc::kErrMemory;
    }
    Ppmd7_Init(&ppmd_, order);
    ppmd_.rc.dec.Stream = &input_.vt;
    // A bad start is only remembered here: Read reports it once bytes are wanted, so an empty
    // output never fails on it.
    started_ = Ppmd7z_RangeDec_Init(&ppmd_.rc.dec) != 0;
    return arc::kOk;
  }

  bool Read(uint8_t* buf, size_t size, size_t* got, std::string* error) override {
    *got = 0;
    if (size > left_) size = size_t(left_);
    if (size == 0) return true;
    if (!started_) return Bad(arc::Msg<arc::kMsgDamagedMethodData>("PPMd"), error);
    size_t i = 0;
    for (; i < size; i++) {
      int sym = Ppmd7z_DecodeSymbol(&ppmd_);
      // A symbol that needed input past the end rests on made-up zeros, so it is dropped.
      if (sym < 0 || input_.overrun) break;
      buf[i] = Byte(sym);
    }
    if (input_.failed) return Bad(input_.error, error);
    left_ -= i;
    *got = i;
    // A negative symbol is damage, while input that ran out gives a short count and success,
    // leaving left_ above 0.
    if (i < size && !input_.overrun) return Bad(arc::Msg<arc::kMsgDamagedMethodData>("PPMd"), error);
    if (left_ == 0 && !Ppmd7z_RangeDec_IsFinishedOK(&ppmd_.rc.dec)) return Bad(arc::Msg<arc::kMsgDamagedMethodData>("PPMd"), error);
    return true;
  }

 private:
  bool Bad(const std::string& what, std::string* error) {
    *error = what;
    return false;
  }
  CPpmd7 ppmd_;
  Feed feed_;
  PpmdInput input_;
  uint64_t left_;
  bool started_ = false;
};

}  // namespace

int NewPpmd7Decoder(SourcePtr in, const uint8_t* props, size_t propsSize, uint64_t outSize, SourcePtr* made,
                    std::string* error, MemoryBudget* budget) {
  if (propsSize != 5) {
    *error = arc::Msg<arc::kMsgBadProperties>("PPMd");
    return arc::kErrUnsupported;
  }
  unsigned order = props[0];
  uint32_t mem = arc::Get32(props + 1);
  if (order < PPMD7_MIN_ORDER || order > PPMD7_MAX_ORDER || mem < PPMD7_MIN_MEM_SIZE || mem > PPMD7_MAX_MEM_SIZE) {
    *error = arc::Msg<arc::kMsgBadProperties>("PPMd");
    return arc::kErrUnsupported;
  }
  // For 1 MiB of output, 64 times is 64 MiB, which the floor raises to 256 MiB. The budget is
  // charged only after this limit passes.
  if (mem > PpmdMemoryLimit(outSize) || (budget && !budget->Take(mem))) {
    *error = arc::Msg<arc::kMsgPpmdModelTooLarge>();
    return arc::kErrMemory;
  }
  std::unique_ptr<Ppmd7Decoder> d(new Ppmd7Decoder(std::move(in), outSize));
  int r = d->Start(order, mem, error);
  if (r != arc::kOk) return r;
  *made = std::move(d);
  return arc::kOk;
}

}  // namespace sz
