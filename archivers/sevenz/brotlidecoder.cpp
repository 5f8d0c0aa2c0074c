// Brotli (7z method 04F71102, as the zstd build of 7-Zip writes it) through
// Brotli's streaming decoder. That build's multithreaded writer puts each
// chunk's stream behind a 16-byte header (a skippable-frame magic 0x184D2A50,
// the size 8, the stream's compressed size, "BR", a size hint in 64 KiB
// units); a stream that does not start so is one plain Brotli stream. Large
// windows are refused, so a stream needs at most 16 MiB of window: Brotli
// allocates through the decoder's own budget, which the chain's gives.
#include <brotli/decode.h>

#include <algorithm>
#include <cstring>

#include "common/messages.h"
#include "common/results.h"
#include "common/stream.h"
#include "sevenz/budgetalloc.h"
#include "sevenz/coder.h"

namespace sz {

namespace {

const uint64_t kBrotliMemory = 24u << 20;
const uint32_t kSkippable = 0x184D2A50;

class BrotliDecoder : public Source {
 public:
  BrotliDecoder(SourcePtr in, uint64_t outSize) : feed_(std::move(in)), left_(outSize) {}
  ~BrotliDecoder() override { End(); }

  bool Read(uint8_t* buf, size_t size, size_t* got, std::string* error) override {
    *got = 0;
    if (size > left_) size = size_t(left_);
    size_t o = 0;
    while (o == 0 && size > 0) {
      if (state_ == kStart) {
        // The first 16 bytes tell the framing; in a plain stream they are its first bytes.
        size_t n = 0, k = 0;
        if (!feed_.Take(head_, 8, &n, error)) return false;
        if (n == 8 && !feed_.Take(head_ + 8, 8, &k, error)) return false;
        headN_ = n + k;
        if (headN_ == 16 && IsFrameHeader()) {
          framed_ = true;
          frameLeft_ = arc::Get32(head_ + 8);
          headN_ = 0;
        }
        if (!Begin(error)) return false;
        state_ = kStream;
        continue;
      }
      if (state_ == kHeader) {
        size_t n = 0, k = 0;
        if (!feed_.Take(head_, 8, &n, error)) return false;
        if (n == 0) {  // the last frame ended with the data
          state_ = kDone;
          continue;
        }
        if (n == 8 && !feed_.Take(head_ + 8, 8, &k, error)) return false;
        if (n + k != 16 || !IsFrameHeader()) return Bad(error);
        frameLeft_ = arc::Get32(head_ + 8);
        if (!Begin(error)) return false;
        state_ = kStream;
        continue;
      }
      if (state_ == kDone) {
        // Nothing may follow the last stream.
        if (!feed_.Fill(error)) return false;
        if (feed_.n) return Bad(error);
        break;
      }
      // kStream: the header's bytes first (plain streams), then the feed.
      const uint8_t* p;
      size_t avail;
      bool fromHead = headUsed_ < headN_;
      if (fromHead) {
        p = head_ + headUsed_;
        avail = headN_ - headUsed_;
      } else {
        if (!feed_.Fill(error)) return false;
        p = feed_.p;
        avail = feed_.n;
        if (framed_) avail = size_t(std::min<uint64_t>(avail, frameLeft_));
      }
      size_t inLeft = avail, outLeft = size - o;
      uint8_t* next = buf + o;
      BrotliDecoderResult r = BrotliDecoderDecompressStream(st_, &inLeft, &p, &outLeft, &next, nullptr);
      size_t used = avail - inLeft;
      if (fromHead) headUsed_ += used;
      else feed_.Use(used);
      if (framed_ && !fromHead) frameLeft_ -= used;
      o = size - outLeft;
      if (r == BROTLI_DECODER_RESULT_ERROR) {
        BrotliDecoderErrorCode code = BrotliDecoderGetErrorCode(st_);
        bool memory = code <= BROTLI_DECODER_ERROR_ALLOC_CONTEXT_MODES && code >= BROTLI_DECODER_ERROR_ALLOC_BLOCK_TYPE_TREES;
        *error = memory ? arc::Msg<arc::kMsgDictionaryTooLarge>() : arc::Msg<arc::kMsgDamagedCompressedData>();
        return false;
      }
      if (r == BROTLI_DECODER_RESULT_SUCCESS) {
        if (framed_ && frameLeft_ != 0) return Bad(error);  // the stream ends inside its frame
        End();
        state_ = framed_ ? kHeader : kDone;
        continue;
      }
      if (r == BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT && used == 0 && !fromHead &&
          (feed_.ended || (framed_ && frameLeft_ == 0))) {
        *error = arc::Msg<arc::kMsgTruncatedData>();
        return false;
      }
    }
    *got = o;
    left_ -= o;
    return true;
  }

 private:
  enum State { kStart, kHeader, kStream, kDone };

  bool IsFrameHeader() const {
    return arc::Get32(head_) == kSkippable && arc::Get32(head_ + 4) == 8 && arc::Get16(head_ + 12) == 0x5242;
  }

  bool Begin(std::string* error) {
    End();
    st_ = BrotliDecoderCreateInstance(BudgetAllocFn, BudgetFree, &own_);
    if (!st_) {
      *error = arc::Msg<arc::kMsgOutOfMemory>();
      return false;
    }
    return true;
  }
  void End() {
    if (st_) BrotliDecoderDestroyInstance(st_);
    st_ = nullptr;
  }
  static void* BudgetAllocFn(void* opaque, size_t size) { return BudgetAlloc(opaque, size); }

  bool Bad(std::string* error) {
    *error = arc::Msg<arc::kMsgDamagedCompressedData>();
    return false;
  }

  Feed feed_;
  uint64_t left_;
  MemoryBudget own_{kBrotliMemory};  // before st_, which gives back to it
  BrotliDecoderState* st_ = nullptr;
  State state_ = kStart;
  uint8_t head_[16];
  size_t headN_ = 0, headUsed_ = 0;
  bool framed_ = false;
  uint64_t frameLeft_ = 0;
};

}  // namespace

int NewBrotliDecoder(SourcePtr in, uint64_t outSize, SourcePtr* made, std::string* error, MemoryBudget* budget) {
  if (budget && !budget->Take(kBrotliMemory)) {
    *error = arc::Msg<arc::kMsgDictionaryTooLarge>();
    return arc::kErrMemory;
  }
  made->reset(new BrotliDecoder(std::move(in), outSize));
  return arc::kOk;
}

}  // namespace sz
