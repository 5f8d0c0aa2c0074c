// LZMA (7z method 030101, ZIP method 14) through the LZMA SDK's LzmaDec.
// Properties: lc/lp/pb in one byte, then the dictionary size (32 bits). The
// stream may end with the end marker or simply at the recorded size.
#include <LzmaDec.h>

#include <algorithm>
#include <cstdlib>

#include "common/messages.h"
#include "common/results.h"
#include "sevenz/coder.h"
#include "sevenz/lzmaread.h"
#include "sevenz/sdkalloc.h"

namespace sz {

static void* SdkAllocate(ISzAllocPtr, size_t size) { return malloc(size); }
static void SdkFree(ISzAllocPtr, void* p) { free(p); }
const ISzAlloc kSdkAlloc = {SdkAllocate, SdkFree};

namespace {

class LzmaDecoder : public Source {
 public:
  LzmaDecoder(SourcePtr in, uint64_t outSize) : feed_(std::move(in)), left_(outSize) { LzmaDec_CONSTRUCT(&dec_); }
  ~LzmaDecoder() override { LzmaDec_Free(&dec_, &kSdkAlloc); }
  CLzmaDec dec_;

  bool Read(uint8_t* buf, size_t size, size_t* got, std::string* error) override {
    return ReadLzmaFamily(feed_, left_, finished_, true, buf, size, got, error,
                          [this](Byte* out, SizeT* outLen, const Byte* in, SizeT* inLen, ELzmaFinishMode mode,
                                 ELzmaStatus* status) {
                            return LzmaDec_DecodeToBuf(&dec_, out, outLen, in, inLen, mode, status);
                          });
  }

 private:
  Feed feed_;
  uint64_t left_;
  bool finished_ = false;
};

}  // namespace

int NewLzmaDecoder(SourcePtr in, const uint8_t* props, size_t propsSize, uint64_t outSize, SourcePtr* made,
                   std::string* error, MemoryBudget* budget) {
  if (propsSize != LZMA_PROPS_SIZE) {
    *error = arc::Msg<arc::kMsgBadProperties>("LZMA");
    return arc::kErrDamaged;
  }
  Byte p[LZMA_PROPS_SIZE];
  std::copy(props, props + LZMA_PROPS_SIZE, p);
  // No match reaches back farther than the output, so the dictionary need
  // not be larger: a small stream that declares a huge one gets a small one.
  uint32_t dict = uint32_t(p[1]) | (uint32_t(p[2]) << 8) | (uint32_t(p[3]) << 16) | (uint32_t(p[4]) << 24);
  if (outSize < dict) dict = uint32_t(std::max<uint64_t>(outSize, 1 << 12));
  if (dict > kMaxDecoderMemory || (budget && !budget->Take(dict))) {
    *error = arc::Msg<arc::kMsgDictionaryTooLarge>();
    return arc::kErrMemory;
  }
  for (int i = 0; i < 4; i++) p[1 + i] = Byte(dict >> (8 * i));
  std::unique_ptr<LzmaDecoder> d(new LzmaDecoder(std::move(in), outSize));
  SRes res = LzmaDec_Allocate(&d->dec_, p, LZMA_PROPS_SIZE, &kSdkAlloc);
  if (res != SZ_OK) {
    *error = res == SZ_ERROR_MEM ? arc::Msg<arc::kMsgOutOfMemory>() : arc::Msg<arc::kMsgBadProperties>("LZMA");
    return res == SZ_ERROR_MEM ? arc::kErrMemory : arc::kErrUnsupported;
  }
  LzmaDec_Init(&d->dec_);
  *made = std::move(d);
  return arc::kOk;
}

}  // namespace sz
