// LZMA2 (7z method 21) through the LZMA SDK's Lzma2Dec: chunks of LZMA data
// and stored data; the one property byte encodes the dictionary size.
#include <Lzma2Dec.h>

#include "common/messages.h"
#include "common/results.h"
#include "sevenz/coder.h"
#include "sevenz/lzmaread.h"
#include "sevenz/sdkalloc.h"

namespace sz {

namespace {

uint64_t DictOf(unsigned prop) { return prop == 40 ? 0xFFFFFFFFu : uint64_t(2 | (prop & 1)) << (prop / 2 + 11); }

class Lzma2Decoder : public Source {
 public:
  Lzma2Decoder(SourcePtr in, uint64_t outSize) : feed_(std::move(in)), left_(outSize) { Lzma2Dec_CONSTRUCT(&dec_); }
  ~Lzma2Decoder() override { Lzma2Dec_Free(&dec_, &kSdkAlloc); }
  CLzma2Dec dec_;

  bool Read(uint8_t* buf, size_t size, size_t* got, std::string* error) override {
    return ReadLzmaFamily(feed_, left_, finished_, false, buf, size, got, error,
                          [this](Byte* out, SizeT* outLen, const Byte* in, SizeT* inLen, ELzmaFinishMode mode,
                                 ELzmaStatus* status) {
                            return Lzma2Dec_DecodeToBuf(&dec_, out, outLen, in, inLen, mode, status);
                          });
  }

 private:
  Feed feed_;
  uint64_t left_;
  bool finished_ = false;
};

}  // namespace

int NewLzma2Decoder(SourcePtr in, const uint8_t* props, size_t propsSize, uint64_t outSize, SourcePtr* made,
                    std::string* error, MemoryBudget* budget) {
  if (propsSize != 1 || props[0] > 40) {
    *error = arc::Msg<arc::kMsgBadProperties>("LZMA2");
    return arc::kErrDamaged;
  }
  // The smallest dictionary that still covers the whole output.
  unsigned prop = props[0];
  while (prop > 0 && DictOf(prop - 1) >= outSize) prop--;
  if (DictOf(prop) > kMaxDecoderMemory || (budget && !budget->Take(DictOf(prop)))) {
    *error = arc::Msg<arc::kMsgDictionaryTooLarge>();
    return arc::kErrMemory;
  }
  std::unique_ptr<Lzma2Decoder> d(new Lzma2Decoder(std::move(in), outSize));
  SRes res = Lzma2Dec_Allocate(&d->dec_, Byte(prop), &kSdkAlloc);
  if (res != SZ_OK) {
    *error = res == SZ_ERROR_MEM ? arc::Msg<arc::kMsgOutOfMemory>() : arc::Msg<arc::kMsgBadProperties>("LZMA2");
    return res == SZ_ERROR_MEM ? arc::kErrMemory : arc::kErrUnsupported;
  }
  Lzma2Dec_Init(&d->dec_);
  *made = std::move(d);
  return arc::kOk;
}

}  // namespace sz
