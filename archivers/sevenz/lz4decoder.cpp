// LZ4 (7z method 04F71104, as the zstd build of 7-Zip writes it) through
// liblz4's frame decoder: LZ4 frames one after another. The multithreaded
// writer puts a skippable frame (0x184D2A50, 4 bytes of the next frame's
// size) before each frame, which the frame decoder passes over. Blocks are 4
// MiB at most; liblz4 allocates through the decoder's own budget, which the
// chain's gives.
#define LZ4F_STATIC_LINKING_ONLY
#include <lz4frame.h>

#include "common/messages.h"
#include "common/results.h"
#include "sevenz/budgetalloc.h"
#include "sevenz/coder.h"

namespace sz {

namespace {

const uint64_t kLz4Memory = 12u << 20;

class Lz4Decoder : public Source {
 public:
  Lz4Decoder(SourcePtr in, uint64_t outSize) : feed_(std::move(in)), left_(outSize) {}
  ~Lz4Decoder() override { LZ4F_freeDecompressionContext(dctx_); }
  bool Init() {
    LZ4F_CustomMem mem = {Alloc, nullptr, BudgetFree, &own_};
    dctx_ = LZ4F_createDecompressionContext_advanced(mem, LZ4F_VERSION);
    return dctx_ != nullptr;
  }

  bool Read(uint8_t* buf, size_t size, size_t* got, std::string* error) override {
    *got = 0;
    if (size > left_) size = size_t(left_);
    size_t o = 0;
    while (o == 0 && size > 0) {
      if (!feed_.Fill(error)) return false;
      if (feed_.n == 0) {
        if (!frameEnded_) {  // the data end inside a frame
          *error = arc::Msg<arc::kMsgTruncatedData>();
          return false;
        }
        break;
      }
      size_t in = feed_.n, out = size;
      size_t r = LZ4F_decompress(dctx_, buf, &out, feed_.p, &in, nullptr);
      if (LZ4F_isError(r)) {
        *error = LZ4F_getErrorCode(r) == LZ4F_ERROR_allocation_failed ? arc::Msg<arc::kMsgDictionaryTooLarge>()
                                                                       : arc::Msg<arc::kMsgDamagedCompressedData>();
        return false;
      }
      feed_.Use(in);
      o = out;
      frameEnded_ = r == 0;
    }
    *got = o;
    left_ -= o;
    return true;
  }

 private:
  static void* Alloc(void* opaque, size_t size) { return BudgetAlloc(opaque, size); }

  Feed feed_;
  uint64_t left_;
  MemoryBudget own_{kLz4Memory};  // before dctx_, which gives back to it
  LZ4F_dctx* dctx_ = nullptr;
  bool frameEnded_ = true;
};

}  // namespace

int NewLz4Decoder(SourcePtr in, uint64_t outSize, SourcePtr* made, std::string* error, MemoryBudget* budget) {
  if (budget && !budget->Take(kLz4Memory)) {
    *error = arc::Msg<arc::kMsgDictionaryTooLarge>();
    return arc::kErrMemory;
  }
  std::unique_ptr<Lz4Decoder> d(new Lz4Decoder(std::move(in), outSize));
  if (!d->Init()) {
    *error = arc::Msg<arc::kMsgOutOfMemory>();
    return arc::kErrMemory;
  }
  *made = std::move(d);
  return arc::kOk;
}

}  // namespace sz
