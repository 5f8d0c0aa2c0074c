// Zstandard (ZIP methods 93 and the older 20, 7z's 04F71101 as the zstd
// build of 7-Zip and py7zr write it) through libzstd's streaming decompressor,
// one frame after another; skippable frames (which the multithreaded writers
// put before their frames) are passed over. The window stays within zstd's
// default limit (128 MiB): a frame that asks for more is refused. Everything
// libzstd allocates comes from the decoder's own budget of kZstdMemory (the
// largest window and its buffers), which a 7z folder's chain gives from its
// own at the start. A frame declares its window, and one without its content
// size needs the whole window whatever the output size, so the output size
// cannot bound it further without refusing valid streams.
#define ZSTD_STATIC_LINKING_ONLY
#include <zstd.h>
#include <zstd_errors.h>

#include "sevenz/budgetalloc.h"

#include "common/messages.h"
#include "common/results.h"
#include "sevenz/coder.h"

namespace sz {

namespace {

const uint64_t kZstdMemory = (128u << 20) + (8u << 20);

class ZstdDecoder : public Source {
 public:
  ZstdDecoder(SourcePtr in, uint64_t outSize) : feed_(std::move(in)), left_(outSize) {}
  ~ZstdDecoder() override { ZSTD_freeDStream(ds_); }
  bool Init() {
    ZSTD_customMem mem = {BudgetAlloc, BudgetFree, &own_};
    return (ds_ = ZSTD_createDStream_advanced(mem)) != nullptr && !ZSTD_isError(ZSTD_initDStream(ds_));
  }

  bool Read(uint8_t* buf, size_t size, size_t* got, std::string* error) override {
    *got = 0;
    if (size > left_) size = size_t(left_);
    ZSTD_outBuffer out = {buf, size, 0};
    while (out.pos == 0 && size > 0) {
      if (!feed_.Fill(error)) return false;
      ZSTD_inBuffer in = {feed_.p, feed_.n, 0};
      size_t r = ZSTD_decompressStream(ds_, &out, &in);
      feed_.Use(in.pos);
      if (ZSTD_isError(r)) {
        ZSTD_ErrorCode code = ZSTD_getErrorCode(r);
        *error = code == ZSTD_error_frameParameter_windowTooLarge || code == ZSTD_error_memory_allocation
                     ? arc::Msg<arc::kMsgDictionaryTooLarge>()
                     : arc::Msg<arc::kMsgDamagedCompressedData>();
        return false;
      }
      if (in.pos == 0 && out.pos == 0 && feed_.ended) break;  // the data end here
    }
    *got = out.pos;
    left_ -= out.pos;
    return true;
  }

 private:
  Feed feed_;
  MemoryBudget own_{kZstdMemory};  // before ds_, which gives back to it
  ZSTD_DStream* ds_ = nullptr;
  uint64_t left_;
};

}  // namespace

int NewZstdDecoder(SourcePtr in, uint64_t outSize, SourcePtr* made, std::string* error, MemoryBudget* budget) {
  if (budget && !budget->Take(kZstdMemory)) {
    *error = arc::Msg<arc::kMsgDictionaryTooLarge>();
    return arc::kErrMemory;
  }
  std::unique_ptr<ZstdDecoder> d(new ZstdDecoder(std::move(in), outSize));
  if (!d->Init()) {
    *error = arc::Msg<arc::kMsgOutOfMemory>();
    return arc::kErrMemory;
  }
  *made = std::move(d);
  return arc::kOk;
}

}  // namespace sz
