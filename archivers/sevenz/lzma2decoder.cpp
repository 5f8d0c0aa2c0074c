// LZMA2 (7z method 21) through the LZMA SDK's Lzma2Dec: chunks of LZMA data
// and stored data; the one property byte encodes the dictionary size.
//
// A stream written in blocks (7-Zip with several threads, our own writer),
// each starting with a chunk that resets the dictionary, is decoded on the
// worker threads, a block on each: the caller reads the chunks' headers ahead,
// cuts the stream where the dictionary resets, and hands out the blocks'
// output in order as it is decoded. From a block that cannot be cut so (a
// stream without resets, a block longer than kMaxBlock, damage) on, the
// stream is decoded on the caller's thread, as without workers.
#include <Lzma2Dec.h>

#ifndef SEVENZ_STUB_CODERS
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>

#include "common/fsys.h"
#endif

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

int MakeSerial(SourcePtr in, unsigned prop, uint64_t outSize, SourcePtr* made, std::string* error) {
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

#ifndef SEVENZ_STUB_CODERS

// Blocks of more output than this are decoded on the caller's thread: each
// block in flight (one per worker and the one being handed out) holds its
// whole output. 7-Zip's blocks are 4 times the dictionary: 128 MiB at its
// level 7.
const uint64_t kMaxBlock = 128u << 20;
// Below this the threads cost more than they give.
const uint64_t kParallelFrom = 2u << 20;
// Output decoded at a time between a worker's checks for a stop; what it
// hands over at once.
const size_t kDecodeStep = 1u << 20;

// A block's chunks (headers included) as they are read, in pieces of kPiece
// bytes: read ahead without moving what is there (a growing vector copied
// each block's input about twice more, and took fresh pages each time), and
// kept for the next block.
class PieceBuffer {
 public:
  static constexpr size_t kPiece = 1u << 20;
  void Clear() { size_ = 0; }
  size_t Size() const { return size_; }
  void Append(const uint8_t* p, size_t n) {
    while (n > 0) {
      size_t at = size_ % kPiece;
      if (at == 0 && size_ / kPiece == pieces_.size()) {
        std::unique_ptr<uint8_t[]> piece(new uint8_t[kPiece]);
        pieces_.push_back(std::move(piece));  // (owned before the list may grow)
      }
      size_t k = std::min(n, kPiece - at);
      memcpy(pieces_[size_ / kPiece].get() + at, p, k);
      p += k, n -= k, size_ += k;
    }
  }
  // The bytes of piece i, and how many there are.
  const uint8_t* Piece(size_t i, size_t* n) const {
    *n = std::min(kPiece, size_ - i * kPiece);
    return pieces_[i].get();
  }
  size_t Pieces() const { return (size_ + kPiece - 1) / kPiece; }

 private:
  std::vector<std::unique_ptr<uint8_t[]>> pieces_;
  size_t size_ = 0;
};

struct Lzma2Block {
  PieceBuffer in;
  uint64_t unpack = 0;
  std::unique_ptr<uint8_t[]> out;
  size_t outCapacity = 0;
  size_t ready = 0;  // output decoded so far (under the decoder's lock)
  bool done = false, damaged = false, noMemory = false;
};

// The bytes read ahead, then the rest of the stream: the input of the serial
// decoder that takes over at a block that cannot be cut.
class PrefixSource : public Source {
 public:
  PrefixSource(PieceBuffer prefix, Feed& feed) : prefix_(std::move(prefix)), feed_(feed) {}
  bool Read(uint8_t* buf, size_t size, size_t* got, std::string* error) override {
    *got = 0;
    if (at_ < prefix_.Size()) {
      size_t n = 0;
      const uint8_t* p = prefix_.Piece(at_ / PieceBuffer::kPiece, &n);
      size_t from = at_ % PieceBuffer::kPiece;
      *got = std::min(size, n - from);
      memcpy(buf, p + from, *got);
      at_ += *got;
      return true;
    }
    if (!feed_.Fill(error)) return false;
    *got = std::min(size, feed_.n);
    memcpy(buf, feed_.p, *got);
    feed_.Use(*got);
    return true;
  }

 private:
  PieceBuffer prefix_;
  size_t at_ = 0;
  Feed& feed_;
};

class ParallelLzma2Decoder : public Source {
 public:
  ParallelLzma2Decoder(unsigned prop, uint64_t outSize)
      : prop_(prop), total_(outSize), left_(outSize), unscanned_(outSize) {}
  ~ParallelLzma2Decoder() override {
    {
      std::lock_guard<std::mutex> l(m_);
      stop_ = true;
    }
    cv_.notify_all();
    for (std::thread& t : threads_) t.join();
  }
  // Starts up to n workers; false when none could be had.
  bool Start(int n) {
    for (int i = 0; i < n; i++) {
      try {
        threads_.emplace_back(&ParallelLzma2Decoder::Work, this);
      } catch (...) {
        break;
      }
    }
    return !threads_.empty();
  }
  void SetInput(SourcePtr in) { feed_.reset(new Feed(std::move(in))); }

  bool Read(uint8_t* buf, size_t size, size_t* got, std::string* error) override {
    *got = 0;
    if (size > left_) size = size_t(left_);
    while (*got < size) {
      while (!scanEnded_ && blocks_.size() < threads_.size() + 1) {
        if (!Scan(error)) return false;
      }
      if (blocks_.empty()) {
        if (!serial_ || *got > 0) break;  // the stream's end, or what is here first
        size_t n = 0;
        if (!serial_->Read(buf, size, &n, error)) return false;
        *got = n;
        break;
      }
      Lzma2Block& b = *blocks_.front();
      size_t ready;
      {
        std::unique_lock<std::mutex> l(m_);
        doneCv_.wait(l, [&] { return b.done || b.ready > outPos_; });
        ready = b.ready;
      }
      if (ready > outPos_) {
        size_t k = std::min(size - *got, ready - outPos_);
        memcpy(buf + *got, b.out.get() + outPos_, k);
        *got += k, outPos_ += k;
        continue;
      }
      if (b.noMemory || b.damaged) {
        if (*got > 0) break;  // the bytes before the damage first
        *error = b.noMemory ? arc::Msg<arc::kMsgOutOfMemory>() : arc::Msg<arc::kMsgDamagedCompressedData>();
        return false;
      }
      if (spare_.size() < 2) spare_.push_back(std::move(blocks_.front()));
      blocks_.pop_front();
      outPos_ = 0;
    }
    left_ -= *got;
    return true;
  }

 private:
  static bool IsReset(uint8_t c) { return c == 1 || c >= 0xE0; }

  // Reads the next block's chunks and hands the block to the workers; at the
  // end of the stream, or at what cannot be cut, ends the scan.
  bool Scan(std::string* error) {
    Feed& feed = *feed_;
    std::unique_ptr<Lzma2Block> b;
    if (!spare_.empty()) {
      b = std::move(spare_.back());
      spare_.pop_back();
      b->in.Clear();
      b->unpack = 0;
      b->ready = 0;
      b->done = b->damaged = b->noMemory = false;
    } else {
      b.reset(new Lzma2Block);
    }
    bool last = false;
    for (;;) {
      if (unscanned_ == 0) {
        last = true;  // the recorded size is reached: what follows is not read
        break;
      }
      if (!feed.Fill(error)) return false;
      if (feed.n == 0) return Serial(std::move(b), error);  // cut short: as the serial decoder tells
      uint8_t c = feed.p[0];
      if (c == 0) {
        if (b->unpack == 0) return Serial(std::move(b), error);
        feed.Use(1);
        last = true;
        break;
      }
      if (b->unpack > 0 && IsReset(c)) break;
      if ((c > 2 && c < 0x80) || (b->unpack == 0 && !IsReset(c))) return Serial(std::move(b), error);
      uint8_t h[8];
      size_t headerSize = c < 0x80 ? 3 : (c >= 0xC0 ? 6 : 5), got = 0;
      if (!feed.Take(h, headerSize, &got, error)) return false;
      b->in.Append(h, got);
      if (got < headerSize) return Serial(std::move(b), error);
      uint64_t unpack = (c < 0x80 ? 0 : uint64_t(c & 0x1F) << 16) + (uint64_t(h[1]) << 8) + h[2] + 1;
      size_t pack = c < 0x80 ? size_t(unpack) : (size_t(h[3]) << 8) + h[4] + 1;
      while (pack > 0) {
        if (!feed.Fill(error)) return false;
        if (feed.n == 0) return Serial(std::move(b), error);
        size_t k = std::min(pack, feed.n);
        b->in.Append(feed.p, k);
        feed.Use(k);
        pack -= k;
      }
      b->unpack += unpack;
      unscanned_ -= std::min(unscanned_, unpack);
      if (b->unpack > kMaxBlock) return Serial(std::move(b), error);
    }
    scanEnded_ = last;
    if (b->unpack == 0) return true;
    if (b->outCapacity < b->unpack) {
      b->out.reset();
      b->out.reset(new uint8_t[size_t(b->unpack)]);
      b->outCapacity = size_t(b->unpack);
    }
    queued_ += b->unpack;
    Lzma2Block* job = b.get();
    blocks_.push_back(std::move(b));
    {
      std::lock_guard<std::mutex> l(m_);
      todo_.push_back(job);
    }
    cv_.notify_one();
    return true;
  }

  // From block b on (its bytes read so far, then the rest of the stream),
  // on the caller's thread once the blocks before it are handed out.
  bool Serial(std::unique_ptr<Lzma2Block> b, std::string* error) {
    scanEnded_ = true;
    uint64_t rest = total_ - std::min(total_, queued_);
    SourcePtr in(new PrefixSource(std::move(b->in), *feed_));
    return MakeSerial(std::move(in), prop_, rest, &serial_, error) == arc::kOk;
  }

  void Work() {
    CLzma2Dec dec;
    Lzma2Dec_CONSTRUCT(&dec);
    bool probs = false;
    std::unique_lock<std::mutex> l(m_);
    for (;;) {
      cv_.wait(l, [&] { return stop_ || !todo_.empty(); });
      if (stop_) break;
      Lzma2Block& b = *todo_.front();
      todo_.pop_front();
      l.unlock();
      if (!probs) probs = Lzma2Dec_AllocateProbs(&dec, Byte(prop_), &kSdkAlloc) == SZ_OK;
      bool damaged = false;
      if (probs) {
        dec.decoder.dic = b.out.get();
        dec.decoder.dicBufSize = size_t(b.unpack);
        dec.decoder.dicPos = 0;
        Lzma2Dec_Init(&dec);
        // The input at hand: piece `piece` of the block's from inPos on.
        size_t piece = 0, inPos = 0, pieceSize = 0;
        const uint8_t* in = b.in.Pieces() ? b.in.Piece(0, &pieceSize) : nullptr;
        while (!stop_) {
          while (inPos == pieceSize && piece + 1 < b.in.Pieces()) {
            in = b.in.Piece(++piece, &pieceSize);
            inPos = 0;
          }
          // Every chunk of the block is its own: none may be left over. (With
          // the input used up, the decoder may still hold some of it.)
          if (inPos == pieceSize && dec.decoder.dicPos == b.unpack) break;
          SizeT before = dec.decoder.dicPos;
          SizeT limit = std::min<SizeT>(before + kDecodeStep, SizeT(b.unpack));
          SizeT inLen = pieceSize - inPos;
          ELzmaStatus status;
          // The block's last step takes all its input: a chunk's last bytes
          // for the range coder may come after its last output.
          SRes res = Lzma2Dec_DecodeToDic(&dec, limit, in + inPos, &inLen,
                                          limit == b.unpack ? LZMA_FINISH_END : LZMA_FINISH_ANY, &status);
          inPos += inLen;
          if (res != SZ_OK || (inLen == 0 && dec.decoder.dicPos == before)) {
            damaged = true;
            break;
          }
          if (dec.decoder.dicPos == before) continue;
          l.lock();
          b.ready = dec.decoder.dicPos;
          l.unlock();
          doneCv_.notify_all();
        }
      }
      l.lock();
      b.noMemory = !probs;
      b.ready = probs ? dec.decoder.dicPos : 0;
      b.damaged = damaged || b.ready < b.unpack;
      b.done = true;
      doneCv_.notify_all();
    }
    l.unlock();
    Lzma2Dec_FreeProbs(&dec, &kSdkAlloc);
  }

  std::unique_ptr<Feed> feed_;
  const unsigned prop_;
  const uint64_t total_;
  uint64_t left_, unscanned_, queued_ = 0;
  bool scanEnded_ = false;
  std::deque<std::unique_ptr<Lzma2Block>> blocks_;  // in stream order
  std::vector<std::unique_ptr<Lzma2Block>> spare_;
  size_t outPos_ = 0;  // in the front block
  SourcePtr serial_;   // the rest of the stream, once it is decoded here
  std::deque<Lzma2Block*> todo_;
  std::mutex m_;
  std::condition_variable cv_, doneCv_;
  std::atomic<bool> stop_{false};
  std::vector<std::thread> threads_;  // last: they stop before the rest goes
};

#endif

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
#ifndef SEVENZ_STUB_CODERS
  int workers = arc::FsWorkerThreads();
  if (workers > 1 && outSize >= kParallelFrom) {
    // The blocks in flight take their output from the same budget. A thread
    // that cannot be had leaves fewer workers, or none: the serial decoder.
    uint64_t flight = uint64_t(workers + 1) * std::min(outSize, kMaxBlock);
    std::unique_ptr<ParallelLzma2Decoder> d(new ParallelLzma2Decoder(prop, outSize));
    if (d->Start(workers) && (!budget || budget->Take(flight))) {
      d->SetInput(std::move(in));
      *made = std::move(d);
      return arc::kOk;
    }
  }
#endif
  return MakeSerial(std::move(in), prop, outSize, made, error);
}

}  // namespace sz
