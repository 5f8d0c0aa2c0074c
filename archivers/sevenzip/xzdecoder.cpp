// xz (ZIP method 95): a whole .xz stream inside the entry, decoded by
// liblzma's stream decoder within the decoder memory limit.
#include <lzma.h>

#include "common/messages.h"
#include "common/results.h"
#include "sevenz/coder.h"

namespace sz {

namespace {

class XzDecoder : public Source {
 public:
  XzDecoder(SourcePtr in, uint64_t outSize) : feed_(std::move(in)), left_(outSize) {}
  ~XzDecoder() override { lzma_end(&strm_); }
  lzma_ret Init() { return lzma_stream_decoder(&strm_, kMaxDecoderMemory, LZMA_CONCATENATED); }

  bool Read(uint8_t* buf, size_t size, size_t* got, std::string* error) override {
    *got = 0;
    if (size > left_) size = size_t(left_);
    strm_.next_out = buf;
    strm_.avail_out = size;
    while (strm_.avail_out == size && size > 0 && !ended_) {
      if (!feed_.Fill(error)) return false;
      strm_.next_in = feed_.p;
      strm_.avail_in = feed_.n;
      lzma_ret r = lzma_code(&strm_, feed_.ended ? LZMA_FINISH : LZMA_RUN);
      feed_.Use(feed_.n - strm_.avail_in);
      if (r == LZMA_STREAM_END) {
        ended_ = true;
      } else if (r == LZMA_BUF_ERROR && feed_.ended) {
        break;
      } else if (r != LZMA_OK) {
        *error = r == LZMA_MEMLIMIT_ERROR || r == LZMA_MEM_ERROR ? arc::Msg<arc::kMsgDictionaryTooLarge>()
                 : r == LZMA_OPTIONS_ERROR                       ? arc::Msg<arc::kMsgUnsupportedFilter>("xz")
                                                                 : arc::Msg<arc::kMsgDamagedCompressedData>();
        return false;
      }
    }
    *got = size - strm_.avail_out;
    left_ -= *got;
    return true;
  }

 private:
  Feed feed_;
  lzma_stream strm_ = LZMA_STREAM_INIT;
  uint64_t left_;
  bool ended_ = false;
};

}  // namespace

int NewXzDecoder(SourcePtr in, uint64_t outSize, SourcePtr* made, std::string* error) {
  std::unique_ptr<XzDecoder> d(new XzDecoder(std::move(in), outSize));
  if (d->Init() != LZMA_OK) {
    *error = arc::Msg<arc::kMsgOutOfMemory>();
    return arc::kErrMemory;
  }
  *made = std::move(d);
  return arc::kOk;
}

}  // namespace sz
