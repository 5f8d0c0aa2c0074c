// BZip2 (ZIP method 12, 7z method 040202) through libbzip2. Streams written
// one after another (parallel compressors do that) are read as one.
#include <bzlib.h>

#include <cstring>

#include "common/messages.h"
#include "common/results.h"
#include "sevenzip/coder.h"

// Built without stdio, libbzip2 reports a broken internal assumption here; the
// call that met it then fails with an error code of its own.
extern "C" void bz_internal_error(int) {}

namespace sz {

namespace {

class Bzip2Decoder : public Source {
 public:
  Bzip2Decoder(SourcePtr in, uint64_t outSize) : feed_(std::move(in)), left_(outSize) { memset(&bz_, 0, sizeof bz_); }
  ~Bzip2Decoder() override {
    if (inited_) BZ2_bzDecompressEnd(&bz_);
  }
  bool Init() { return inited_ = BZ2_bzDecompressInit(&bz_, 0, 0) == BZ_OK; }

  bool Read(uint8_t* buf, size_t size, size_t* got, std::string* error) override {
    *got = 0;
    if (size > left_) size = size_t(left_);
    bz_.next_out = (char*)buf;
    bz_.avail_out = unsigned(size);
    while (bz_.avail_out == size && size > 0) {
      if (!feed_.Fill(error)) return false;
      if (feed_.n == 0) break;  // the data end; the caller sees what is missing
      if (!inited_) {
        // Another stream follows the one that ended.
        if (!Init()) {
          *error = arc::Msg<arc::kMsgOutOfMemory>();
          return false;
        }
      }
      bz_.next_in = (char*)feed_.p;
      bz_.avail_in = unsigned(feed_.n);
      int r = BZ2_bzDecompress(&bz_);
      feed_.Use(feed_.n - bz_.avail_in);
      if (r == BZ_STREAM_END) {
        BZ2_bzDecompressEnd(&bz_);
        inited_ = false;
      } else if (r != BZ_OK) {
        *error = r == BZ_MEM_ERROR ? arc::Msg<arc::kMsgOutOfMemory>() : arc::Msg<arc::kMsgDamagedCompressedData>();
        return false;
      }
    }
    *got = size - bz_.avail_out;
    left_ -= *got;
    return true;
  }

 private:
  Feed feed_;
  bz_stream bz_;
  uint64_t left_;
  bool inited_ = false;
};

}  // namespace

int NewBzip2Decoder(SourcePtr in, uint64_t outSize, SourcePtr* made, std::string* error) {
  std::unique_ptr<Bzip2Decoder> d(new Bzip2Decoder(std::move(in), outSize));
  if (!d->Init()) {
    *error = arc::Msg<arc::kMsgOutOfMemory>();
    return arc::kErrMemory;
  }
  *made = std::move(d);
  return arc::kOk;
}

}  // namespace sz
