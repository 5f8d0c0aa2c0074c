// Zstandard (ZIP methods 93 and the older 20) through libzstd's streaming
// decompressor, one frame after another. The window stays within zstd's
// default limit (128 MiB): a frame that asks for more is refused.
#include <zstd.h>
#include <zstd_errors.h>

#include "common/messages.h"
#include "common/results.h"
#include "sevenz/coder.h"

namespace sz {

namespace {

class ZstdDecoder : public Source {
 public:
  ZstdDecoder(SourcePtr in, uint64_t outSize) : feed_(std::move(in)), left_(outSize) {}
  ~ZstdDecoder() override { ZSTD_freeDStream(ds_); }
  bool Init() { return (ds_ = ZSTD_createDStream()) != nullptr && !ZSTD_isError(ZSTD_initDStream(ds_)); }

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
        *error = ZSTD_getErrorCode(r) == ZSTD_error_frameParameter_windowTooLarge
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
  ZSTD_DStream* ds_ = nullptr;
  uint64_t left_;
};

}  // namespace

int NewZstdDecoder(SourcePtr in, uint64_t outSize, SourcePtr* made, std::string* error) {
  std::unique_ptr<ZstdDecoder> d(new ZstdDecoder(std::move(in), outSize));
  if (!d->Init()) {
    *error = arc::Msg<arc::kMsgOutOfMemory>();
    return arc::kErrMemory;
  }
  *made = std::move(d);
  return arc::kOk;
}

}  // namespace sz
