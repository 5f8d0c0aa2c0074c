// The stages that decode 7z folders and ZIP entries. Every stage reads its
// input from one or more Sources and is itself a Source, so that stages chain:
// a branch filter after LZMA, BCJ2 over four streams, a decryptor in front of
// Deflate. No windows.h: the fuzz programs build these natively.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/stream.h"

namespace sz {

class Source {
 public:
  virtual ~Source() {}
  // Gives up to size bytes (size > 0); *got is 0 only at the end of the data.
  // False, with the reason in *error, when the data are damaged or unreadable.
  virtual bool Read(uint8_t* buf, size_t size, size_t* got, std::string* error) = 0;
};

// size bytes of the archive from pos, read where they lie (several ranges of
// one file may be read in turns, as BCJ2's four streams are).
class RangeSource : public Source {
 public:
  RangeSource(arc::InStream& in, uint64_t pos, uint64_t size) : in_(in), pos_(pos), left_(size) {}
  bool Read(uint8_t* buf, size_t size, size_t* got, std::string* error) override;
  uint64_t Consumed() const { return done_; }

 private:
  arc::InStream& in_;
  uint64_t pos_, left_, done_ = 0;
};

// Reads exactly size bytes; false (with *error) when the data end first.
bool ReadExact(Source& src, uint8_t* buf, size_t size, std::string* error);

// A stage's input, read from its source in blocks: p and n are the bytes at
// hand; Fill brings the next block when they are used up.
class Feed {
 public:
  // kept: a block buffer that outlives the stage (kept from entry to entry,
  // since large blocks are costly to get again under Wine), or null.
  Feed(std::unique_ptr<Source> src, std::vector<uint8_t>* kept = nullptr, size_t block = 1 << 18);
  // Makes n nonzero unless the input has ended (then ended is set); false on a failure.
  bool Fill(std::string* error);
  void Use(size_t k) { p += k, n -= k; }
  // Brings exactly k (at most 8) bytes together in *out, from the block or across two.
  bool Take(uint8_t* out, size_t k, size_t* got, std::string* error);
  const uint8_t* p = nullptr;
  size_t n = 0;
  bool ended = false;

 private:
  std::unique_ptr<Source> src_;
  std::vector<uint8_t> own_;
  std::vector<uint8_t>* buf_;
};

// Memory a decoder may take for one stream (dictionary, model, window).
const uint64_t kMaxDecoderMemory = 1100u << 20;

// Memory the decoders of one chain (a 7z folder) may take together: each takes
// its dictionary or model from it before allocating, so that BCJ2 over three
// LZMA streams stays within what one decoder may take.
class MemoryBudget {
 public:
  explicit MemoryBudget(uint64_t total = kMaxDecoderMemory) : left_(total) {}
  // Takes n bytes; false, with nothing taken, when fewer are left.
  bool Take(uint64_t n) {
    if (n > left_) return false;
    left_ -= n;
    return true;
  }
  // Gives back n bytes taken before (a block that a decoder freed).
  void Give(uint64_t n) { left_ += n; }

 private:
  uint64_t left_;
};

// The decoders: each returns a result of results.h and, on success, the stage
// in *made. outSize is how many bytes the stage gives at most (the recorded size).
// budget, when given, is the chain's (see MemoryBudget).
typedef std::unique_ptr<Source> SourcePtr;
int NewLzmaDecoder(SourcePtr in, const uint8_t* props, size_t propsSize, uint64_t outSize, SourcePtr* made,
                   std::string* error, MemoryBudget* budget = nullptr);
int NewLzma2Decoder(SourcePtr in, const uint8_t* props, size_t propsSize, uint64_t outSize, SourcePtr* made,
                    std::string* error, MemoryBudget* budget = nullptr);
// inSizes: the sizes of the four streams (main, call, jump, range coder).
int NewBcj2Decoder(std::vector<SourcePtr> in, const std::vector<uint64_t>& inSizes, uint64_t outSize,
                   SourcePtr* made, std::string* error);
enum class Branch { kX86, kArm, kArmThumb, kArm64, kPowerPc, kIa64, kSparc, kRiscV };
int NewBranchFilter(SourcePtr in, Branch cpu, const uint8_t* props, size_t propsSize, SourcePtr* made,
                    std::string* error);
int NewDeltaFilter(SourcePtr in, const uint8_t* props, size_t propsSize, SourcePtr* made, std::string* error);
// PPMd variant H with 7z's range coder; props: order, memory size.
int NewPpmd7Decoder(SourcePtr in, const uint8_t* props, size_t propsSize, uint64_t outSize, SourcePtr* made,
                    std::string* error, MemoryBudget* budget = nullptr);
// PPMd variant I revision 1 as ZIP stores it: its 2-byte parameters lead the data.
int NewPpmd8Decoder(SourcePtr in, uint64_t outSize, SourcePtr* made, std::string* error);
// Raw Deflate (zlib). With outSize reached, more data in the stream is damage.
int NewDeflateDecoder(SourcePtr in, uint64_t outSize, std::vector<uint8_t>* kept, SourcePtr* made,
                      std::string* error);
int NewDeflate64Decoder(SourcePtr in, uint64_t outSize, SourcePtr* made, std::string* error);
int NewBzip2Decoder(SourcePtr in, uint64_t outSize, SourcePtr* made, std::string* error);
// The input bytes the BZip2 decoders have handed to libbzip2 so far, blocks
// decoded again included: the work the tests count at two sizes of an input.
uint64_t Bzip2DecodedInput();
// Zstandard frames (skippable frames skipped), for ZIP and 7z; the most it
// may hold at once is taken from budget, when given.
int NewZstdDecoder(SourcePtr in, uint64_t outSize, SourcePtr* made, std::string* error,
                   MemoryBudget* budget = nullptr);
int NewXzDecoder(SourcePtr in, uint64_t outSize, SourcePtr* made, std::string* error);
// The zstd build of 7-Zip's Brotli and LZ4 (plain, or in its multithreaded
// writer's frames); the most each may hold is taken from budget, when given.
int NewBrotliDecoder(SourcePtr in, uint64_t outSize, SourcePtr* made, std::string* error,
                     MemoryBudget* budget = nullptr);
int NewLz4Decoder(SourcePtr in, uint64_t outSize, SourcePtr* made, std::string* error,
                  MemoryBudget* budget = nullptr);

}  // namespace sz
