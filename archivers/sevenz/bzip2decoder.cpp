// BZip2 (ZIP method 12, 7z method 040202) through libbzip2. Streams written
// one after another (parallel compressors do that) are read as one.
#include <bzlib.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>

#include "common/fsys.h"
#include "common/messages.h"
#include "common/results.h"
#include "sevenz/coder.h"

// Built without stdio, libbzip2 reports a broken internal assumption here; the
// call that met it then fails with an error code of its own.
extern "C" void bz_internal_error(int) {}

namespace sz {

namespace {

std::atomic<uint64_t> gDecodedInput(0);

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
      gDecodedInput += feed_.n - bz_.avail_in;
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

// Large inputs are decoded block by block on worker threads. A block begins
// with the 48-bit magic 0x314159265359 at any bit offset, and a stream ends
// with 0x177245385090 and the stream's combined CRC. Each block, from its
// magic to the next magic, is shifted to a byte boundary and wrapped as a
// stream of its own ("BZh", the level digit, the block, the end magic and a
// combined CRC equal to the block's CRC), which libbzip2 decodes and checks.
// The magic may also occur by chance inside compressed data: a block that
// fails only past the false boundary is decoded once more on the caller's
// thread, fed from its start one stretch at a time up to each following
// magic, so that the work grows with the block's bits whatever the number of
// false magics in it. The same decodes a block longer than any that bzip2
// writes, without keeping its input.
namespace {

const uint64_t kBlockMagic = 0x314159265359ull, kEndMagic = 0x177245385090ull;
const uint64_t kMask48 = (1ull << 48) - 1;
// Inputs shorter than this are decoded on the caller's thread.
const uint64_t kParallelFrom = 1u << 20;
// Output buffers kept for later blocks: a block of level 9 needs 900 kB and
// a little more; one of long runs can need up to some 46 MB.
const size_t kSpareCapacity = 2u << 20;
// Input bytes of the longest block bzip2 writes at a level: 100,000 symbols
// per level step of at most 20 bits each, and the tables (selectors and code
// lengths) within the slack; some 2.3 MB at level 9. A block without a magic
// within this is decoded alone.
uint64_t MaxBlockInput(int level) { return uint64_t(level) * 250000 + 65536; }
// The stretch of input fed at a time to a block decoded alone when no magic
// comes sooner.
const uint64_t kAloneStretch = 1u << 20;

// A block's output: bytes that are written before they are read, so that
// growing the buffer never fills it first.
class BlockOut {
 public:
  BlockOut() {}
  BlockOut(const BlockOut&) = delete;
  BlockOut& operator=(const BlockOut&) = delete;
  BlockOut(BlockOut&& o) noexcept { Swap(o); }
  BlockOut& operator=(BlockOut&& o) noexcept {
    Swap(o);
    return *this;
  }
  ~BlockOut() { free(p_); }
  void Swap(BlockOut& o) noexcept {
    std::swap(p_, o.p_);
    std::swap(size_, o.size_);
    std::swap(cap_, o.cap_);
  }
  // Room for n bytes, the present ones kept; false when out of memory.
  bool Reserve(size_t n) {
    if (n <= cap_) return true;
    void* q = realloc(p_, n);
    if (!q) return false;
    p_ = (uint8_t*)q;
    cap_ = n;
    return true;
  }
  void Release() {
    free(p_);
    p_ = nullptr;
    size_ = cap_ = 0;
  }
  uint8_t* Data() const { return p_; }
  size_t Size() const { return size_; }
  size_t Capacity() const { return cap_; }
  void SetSize(size_t n) { size_ = n; }

 private:
  uint8_t* p_ = nullptr;
  size_t size_ = 0, cap_ = 0;
};

struct BzJob {
  // kLong: a block without a magic within MaxBlockInput, decoded alone.
  enum Kind { kBlock, kLong, kStreamEnd, kDataEnd, kDamaged } kind = kBlock;
  uint64_t start = 0, end = 0;  // bits of the input: the block's magic to the next magic
  int level = 9;
  uint32_t crc = 0;  // the block's CRC, or the stream's combined CRC
  std::vector<uint8_t> mini;
  BlockOut out;
  int result = BZ_OK;
  bool reachedEnd = false;  // the decoder read past the block's own bits
  bool done = false;
};
typedef std::shared_ptr<BzJob> BzJobPtr;

// The decoder state libbzip2 takes for each block (some 3.6 MB at level 9),
// kept from block to block: under Wine every allocation that large is mapped
// afresh and faulted in page by page, which cost about as much as decoding.
class BzArena {
 public:
  ~BzArena() {
    for (Slot& s : slots_) free(s.p);
  }
  static void* Alloc(void* opaque, int items, int size) {
    BzArena& a = *(BzArena*)opaque;
    size_t n = size_t(items) * size_t(size);
    for (Slot& s : a.slots_)
      if (s.p && !s.used && s.n == n) {
        s.used = true;
        return s.p;
      }
    void* p = malloc(n);
    if (!p) return nullptr;
    for (Slot& s : a.slots_)
      if (!s.used) {
        free(s.p);
        s = Slot{p, n, true};
        return p;
      }
    return p;  // every slot in use: this one is freed when let go
  }
  static void Free(void* opaque, void* p) {
    for (Slot& s : ((BzArena*)opaque)->slots_)
      if (s.p == p) {
        s.used = false;
        return;
      }
    free(p);
  }
  void Use(bz_stream& bz) {
    bz.bzalloc = &BzArena::Alloc;
    bz.bzfree = &BzArena::Free;
    bz.opaque = this;
  }

 private:
  struct Slot {
    void* p;
    size_t n;
    bool used;
  };
  Slot slots_[4] = {};
};

// Calls libbzip2 until it needs more input or fails, growing out (whose
// first *have bytes are written) as it fills.
int Decompress(bz_stream& bz, BlockOut& out, size_t* have) {
  for (;;) {
    if (*have == out.Capacity() && !out.Reserve(out.Capacity() * 2)) return BZ_MEM_ERROR;
    bz.next_out = (char*)out.Data() + *have;
    bz.avail_out = unsigned(out.Capacity() - *have);
    int r = BZ2_bzDecompress(&bz);
    *have = out.Capacity() - bz.avail_out;
    if (r != BZ_OK || bz.avail_out > 0) return r;
  }
}

// Decodes job.mini (one whole stream) into job.out, with the allocations of
// arena.
void DecodeMini(BzJob& job, BzArena& arena) {
  bz_stream bz;
  memset(&bz, 0, sizeof bz);
  arena.Use(bz);
  if (!job.out.Reserve(size_t(job.level) * 100000 + 4096) || BZ2_bzDecompressInit(&bz, 0, 0) != BZ_OK) {
    job.result = BZ_MEM_ERROR;
    return;
  }
  gDecodedInput += job.mini.size();
  bz.next_in = (char*)job.mini.data();
  bz.avail_in = unsigned(job.mini.size());
  size_t have = 0;
  int r = Decompress(bz, job.out, &have);
  if (r == BZ_OK) r = BZ_UNEXPECTED_EOF;  // the data end inside the block
  // The block's bits end 4 bytes (the header) plus its bit length in; what
  // the decoder took beyond that was the wrapper's trailer.
  uint64_t bits = 32 + (job.end - job.start);
  job.reachedEnd = uint64_t(bz.total_in_lo32) * 8 > bits;
  BZ2_bzDecompressEnd(&bz);
  job.out.SetSize(have);
  job.result = r == BZ_STREAM_END ? BZ_OK : r;
}

// The workers. Threads that cannot be made are done without: with none at
// all, Submit decodes on the caller's thread.
class BzPool {
 public:
  explicit BzPool(int n) {
    for (int i = 0; i < n; i++) {
      try {
        threads_.emplace_back([this] { Work(); });
      } catch (...) {
        break;  // no thread to spare: fewer workers, or none
      }
    }
  }
  ~BzPool() {
    {
      std::lock_guard<std::mutex> l(m_);
      stop_ = true;
    }
    cv_.notify_all();
    for (auto& t : threads_) t.join();
  }
  void Submit(BzJobPtr job) {
    if (threads_.empty()) {
      Decode(*job, callerArena_);
      job->done = true;
      return;
    }
    {
      std::lock_guard<std::mutex> l(m_);
      todo_.push_back(std::move(job));
    }
    cv_.notify_one();
  }
  void Wait(BzJob& job) {
    std::unique_lock<std::mutex> l(m_);
    doneCv_.wait(l, [&] { return job.done; });
  }
  size_t Size() const { return threads_.size(); }
  // The arena of work done on the caller's thread.
  BzArena& CallerArena() { return callerArena_; }

 private:
  // No exception may leave a worker (it would end the host process): a
  // block whose output cannot be had is out of memory.
  static void Decode(BzJob& job, BzArena& arena) {
    try {
      DecodeMini(job, arena);
    } catch (...) {
      job.out.Release();
      job.result = BZ_MEM_ERROR;
    }
  }
  void Work() {
    BzArena arena;
    for (;;) {
      BzJobPtr job;
      {
        std::unique_lock<std::mutex> l(m_);
        cv_.wait(l, [&] { return stop_ || !todo_.empty(); });
        if (stop_) return;
        job = todo_.front();
        todo_.pop_front();
      }
      Decode(*job, arena);
      {
        std::lock_guard<std::mutex> l(m_);
        job->done = true;
      }
      doneCv_.notify_all();
    }
  }
  std::vector<std::thread> threads_;
  std::deque<BzJobPtr> todo_;
  std::mutex m_;
  std::condition_variable cv_, doneCv_;
  bool stop_ = false;
  BzArena callerArena_;
};

// The bytes at index j that can be the second byte of a magic starting s
// bits into the byte before: bit s of second[j].
struct MagicTable {
  uint8_t second[256] = {};
  MagicTable() {
    for (int s = 0; s < 8; s++) {
      second[(kBlockMagic >> (32 + s)) & 0xFF] |= uint8_t(1 << s);
      second[(kEndMagic >> (32 + s)) & 0xFF] |= uint8_t(1 << s);
    }
  }
};
const MagicTable kMagicTable;

class ParallelBzip2Decoder : public Source {
 public:
  ParallelBzip2Decoder(SourcePtr in, uint64_t outSize, int threads)
      : feed_(std::move(in)), left_(outSize), pool_(threads) {}

  bool Read(uint8_t* buf, size_t size, size_t* got, std::string* error) override {
    *got = 0;
    if (size > left_) size = size_t(left_);
    while (*got < size) {
      if (outPos_ < cur_.Size()) {
        size_t k = std::min(size - *got, cur_.Size() - outPos_);
        memcpy(buf + *got, cur_.Data() + outPos_, k);
        *got += k, outPos_ += k;
        continue;
      }
      if (ended_) break;
      if (!Fill(error)) return false;
      if (jobs_.empty()) return Damaged(error);
      BzJobPtr job = jobs_.front();
      jobs_.pop_front();
      if (job->kind == BzJob::kBlock || job->kind == BzJob::kLong) {
        if (job->kind == BzJob::kBlock) pool_.Wait(*job);
        if (job->kind == BzJob::kLong || job->result != BZ_OK) {
          if (job->result == BZ_MEM_ERROR) {
            *error = arc::Msg<arc::kMsgOutOfMemory>();
            return false;
          }
          if (job->kind == BzJob::kBlock && !job->reachedEnd) return Damaged(error);
          if (!DecodeAlone(*job, error)) return false;
        }
        combined_ = ((combined_ << 1) | (combined_ >> 31)) ^ job->crc;
        cur_.Swap(job->out);
        outPos_ = 0;
        // The buffer given back serves a later block (see BzArena), unless a
        // block of long runs made it larger than blocks usually need.
        if (spare_.size() < pool_.Size() + 3 && job->out.Capacity() <= kSpareCapacity)
          spare_.push_back(std::move(job->out));
      } else if (job->kind == BzJob::kStreamEnd) {
        if (job->crc != combined_) return Damaged(error);
        combined_ = 0;
      } else if (job->kind == BzJob::kDataEnd) {
        ended_ = true;
      } else {
        return Damaged(error);
      }
    }
    left_ -= *got;
    return true;
  }

 private:
  bool Damaged(std::string* error) {
    *error = arc::Msg<arc::kMsgDamagedCompressedData>();
    return false;
  }

  // Makes sure the input holds the bytes up to the absolute offset end, or
  // all there are; false on a read failure.
  bool Need(uint64_t end, std::string* error) {
    while (base_ + in_.size() < end && !inEnded_) {
      if (!feed_.Fill(error)) return false;
      if (feed_.n == 0) {
        inEnded_ = true;
        break;
      }
      in_.insert(in_.end(), feed_.p, feed_.p + feed_.n);
      feed_.Use(feed_.n);
    }
    return true;
  }
  uint64_t EndBits() const { return (base_ + in_.size()) * 8; }
  // 64 bits of the input from the byte at offset i (zeros past the end).
  uint64_t Load64(uint64_t i) const {
    uint64_t w = 0;
    for (int k = 0; k < 8; k++) {
      uint64_t j = i + k - base_;
      w = (w << 8) | (j < in_.size() ? in_[size_t(j)] : 0);
    }
    return w;
  }
  uint64_t Bits48(uint64_t bit) const { return (Load64(bit / 8) >> (16 - bit % 8)) & kMask48; }
  uint32_t Bits32(uint64_t bit) const { return uint32_t(Bits48(bit) >> 16); }

  // The next magic (block or end) at a bit from from on and before limit: 1
  // with its bit in *at; 0 when the input ends first; 2 when there is none
  // before limit; -1 on a read failure.
  int FindMagic(uint64_t from, uint64_t limit, uint64_t* at, std::string* error) {
    for (uint64_t j = from / 8 + 1;; j++) {
      if ((j - 1) * 8 >= limit) return 2;
      if (j + 7 > base_ + in_.size()) {
        if (!Need(std::min(j + 7 + (1u << 20), limit / 8 + 8), error)) return -1;
        if (j >= base_ + in_.size()) return 0;
      }
      uint8_t s = kMagicTable.second[in_[size_t(j - base_)]];
      if (!s) continue;
      for (int k = 0; k < 8; k++) {
        if (!(s & (1 << k))) continue;
        uint64_t p = (j - 1) * 8 + k;
        if (p < from || p >= limit || p + 48 > EndBits()) continue;
        uint64_t m = Bits48(p);
        if (m == kBlockMagic || m == kEndMagic) {
          *at = p;
          return 1;
        }
      }
    }
  }

  // The input's bits from bit as whole bytes (zeros past the end of the input).
  void Shifted(uint64_t bit, size_t n, uint8_t* out) const {
    const uint8_t* src = in_.data() + size_t(bit / 8 - base_);
    unsigned sh = unsigned(bit % 8);
    size_t have = size_t(base_ + in_.size() - bit / 8);
    for (size_t i = 0; i < n; i++) {
      uint8_t a = i < have ? src[i] : 0, b = i + 1 < have ? src[i + 1] : 0;
      out[i] = sh ? uint8_t((a << sh) | (b >> (8 - sh))) : a;
    }
  }

  // Wraps the input's bits [start, end) as a stream of one block.
  void Wrap(BzJob& job) {
    uint64_t nbits = job.end - job.start;
    std::vector<uint8_t>& m = job.mini;
    m.assign({'B', 'Z', 'h', uint8_t('0' + job.level)});
    size_t whole = size_t(nbits / 8);
    m.resize(4 + whole);
    Shifted(job.start, whole, m.data() + 4);
    // The remaining bits, then the trailer, through a bit accumulator.
    uint64_t acc = 0;
    int n = 0;
    auto put = [&](uint64_t v, int bits) {
      for (int b = bits - 1; b >= 0; b--) {
        acc = (acc << 1) | ((v >> b) & 1);
        if (++n == 8) m.push_back(uint8_t(acc)), acc = 0, n = 0;
      }
    };
    int rest = int(nbits % 8);
    if (rest) put(Bits48(job.start + whole * 8) >> (48 - rest), rest);
    put(kEndMagic, 48);
    put(job.crc, 32);
    if (n) m.push_back(uint8_t(acc << (8 - n)));
  }

  // Feeds the decoder of a block decoded alone the input's bits from *fed
  // up to bit to (in whole bytes, not past the input's end) and lets it work.
  int FeedAlone(bz_stream& bz, BzJob& job, uint64_t* fed, uint64_t to, size_t* have) {
    to = std::min(to, EndBits());
    uint8_t buf[4096];
    while (*fed < to) {
      size_t n = size_t(std::min<uint64_t>((to - *fed + 7) / 8, sizeof buf));
      Shifted(*fed, n, buf);
      *fed += n * 8;
      gDecodedInput += n;
      bz.next_in = (char*)buf;
      bz.avail_in = unsigned(n);
      int r = Decompress(bz, job.out, have);
      if (r != BZ_OK) return r;
    }
    return BZ_OK;
  }

  // Decodes the block at job.start alone: libbzip2 is fed the input from
  // there on up to each following magic in turn, and the first magic before
  // which it has finished the block (given the whole block's output, its
  // CRC checked) ends it, when the 48 bits there read as a magic to the
  // decoder as well. The magic cannot overlap itself within 8 bits, so the
  // block ends exactly there. The input before what is being fed is let go
  // of; the queued work behind the block is dropped, and scanning goes on
  // after it.
  bool DecodeAlone(BzJob& job, std::string* error) {
    jobs_.clear();
    job.out.SetSize(0);
    bz_stream bz;
    memset(&bz, 0, sizeof bz);
    pool_.CallerArena().Use(bz);
    if (!job.out.Reserve(size_t(job.level) * 100000 + 4096) || BZ2_bzDecompressInit(&bz, 0, 0) != BZ_OK) {
      *error = arc::Msg<arc::kMsgOutOfMemory>();
      return false;
    }
    struct End {
      bz_stream* bz;
      ~End() { BZ2_bzDecompressEnd(bz); }
    } end{&bz};
    uint8_t head[4] = {'B', 'Z', 'h', uint8_t('0' + job.level)};
    bz.next_in = (char*)head;
    bz.avail_in = sizeof head;
    size_t have = 0;
    int r = Decompress(bz, job.out, &have);
    uint64_t fed = job.start, from = job.start + 48;
    while (r == BZ_OK) {
      uint64_t m = 0;
      int found = FindMagic(from, from + kAloneStretch * 8, &m, error);
      if (found < 0) return false;
      if (found != 1) m = found == 0 ? EndBits() : from + kAloneStretch * 8;
      r = FeedAlone(bz, job, &fed, m, &have);
      if (r != BZ_OK) break;
      if (have > 0) {
        // Finished before m: a stretch without a magic, or the input's end,
        // cannot end a block.
        if (found != 1) break;
        r = FeedAlone(bz, job, &fed, m + 56, &have);
        if (r != BZ_OK) break;
        job.end = m;
        job.out.SetSize(have);
        job.result = BZ_OK;
        pos_ = m;
        level_ = job.level;
        inStream_ = true;
        scanDone_ = false;
        return true;
      }
      if (found == 0) break;
      from = found == 1 ? m + 1 : m;
      CompactTo(std::min(fed, from) / 8);
    }
    if (r == BZ_MEM_ERROR) {
      *error = arc::Msg<arc::kMsgOutOfMemory>();
      return false;
    }
    return Damaged(error);
  }

  // Queues work until a few blocks are in flight, or the input ends.
  bool Fill(std::string* error) {
    size_t blocks = 0;
    for (auto& j : jobs_) blocks += j->kind == BzJob::kBlock;
    while (!scanDone_ && (jobs_.empty() || blocks < pool_.Size() + 2)) {
      if (!ScanOne(error)) return false;
      blocks += !jobs_.empty() && jobs_.back()->kind == BzJob::kBlock;
    }
    Compact();
    return true;
  }

  void Push(BzJob::Kind kind) {
    BzJobPtr job = std::make_shared<BzJob>();
    job->kind = kind;
    if (kind == BzJob::kBlock && !spare_.empty()) {
      job->out = std::move(spare_.back());
      spare_.pop_back();
    }
    job->level = level_;
    jobs_.push_back(job);
    if (kind != BzJob::kBlock) scanDone_ = kind != BzJob::kStreamEnd;
  }

  // Reads the next thing at pos_: a stream header, a block, or a stream end.
  bool ScanOne(std::string* error) {
    if (!inStream_) {
      if (!Need(pos_ / 8 + 4, error)) return false;
      uint64_t have = base_ + in_.size() - pos_ / 8;
      if (have == 0) {
        Push(BzJob::kDataEnd);
        return true;
      }
      uint64_t h = Load64(pos_ / 8) >> 32;
      if (have < 4 || (h >> 8) != 0x425A68 || (h & 0xFF) < '1' || (h & 0xFF) > '9') {
        Push(BzJob::kDamaged);
        return true;
      }
      level_ = int(h & 0xFF) - '0';
      pos_ += 32;
      inStream_ = true;
    }
    if (!Need(pos_ / 8 + 16, error)) return false;
    if (pos_ + 80 > EndBits()) {
      Push(BzJob::kDamaged);
      return true;
    }
    uint64_t m = Bits48(pos_);
    if (m == kEndMagic) {
      Push(BzJob::kStreamEnd);
      jobs_.back()->crc = Bits32(pos_ + 48);
      pos_ = (pos_ + 80 + 7) / 8 * 8;
      inStream_ = false;
      return true;
    }
    if (m != kBlockMagic) {
      Push(BzJob::kDamaged);
      return true;
    }
    uint64_t next = 0;
    int r = FindMagic(pos_ + 48, pos_ + MaxBlockInput(level_) * 8, &next, error);
    if (r < 0) return false;
    if (r == 2) {
      // Longer than any block bzip2 writes: decoded alone when its turn
      // comes, and scanning goes on after it.
      Push(BzJob::kLong);
      jobs_.back()->start = pos_;
      jobs_.back()->crc = Bits32(pos_ + 48);
      scanDone_ = true;
      return true;
    }
    if (r == 0) next = EndBits();
    Push(BzJob::kBlock);
    BzJob& job = *jobs_.back();
    job.start = pos_;
    job.end = next;
    job.crc = Bits32(pos_ + 48);
    Wrap(job);
    pool_.Submit(jobs_.back());
    pos_ = next;
    if (r == 0) scanDone_ = true;  // a truncated block: its decode fails
    return true;
  }

  // Lets go of input bytes before the absolute offset keep.
  void CompactTo(uint64_t keep) {
    if (keep <= base_ || keep - base_ < (4u << 20)) return;
    in_.erase(in_.begin(), in_.begin() + ptrdiff_t(keep - base_));
    base_ = keep;
  }
  // Lets go of input bytes that no queued block needs.
  void Compact() {
    uint64_t keep = pos_ / 8;
    for (auto& j : jobs_)
      if (j->kind == BzJob::kBlock || j->kind == BzJob::kLong) keep = std::min(keep, j->start / 8);
    CompactTo(keep);
  }

  Feed feed_;
  uint64_t left_;
  std::vector<uint8_t> in_;  // input bytes from the absolute offset base_
  uint64_t base_ = 0;
  bool inEnded_ = false;
  uint64_t pos_ = 0;  // the bit where scanning goes on
  int level_ = 9;
  bool inStream_ = false, scanDone_ = false, ended_ = false;
  uint32_t combined_ = 0;
  std::deque<BzJobPtr> jobs_;
  BlockOut cur_;
  size_t outPos_ = 0;
  std::vector<BlockOut> spare_;  // output buffers of blocks done with
  BzPool pool_;  // last: its threads stop before the jobs go
};

}  // namespace

uint64_t Bzip2DecodedInput() { return gDecodedInput; }

int NewBzip2Decoder(SourcePtr in, uint64_t outSize, SourcePtr* made, std::string* error) {
  // As many workers as the file pools take (a machine of one core gets none).
  int threads = arc::FsWorkerThreads();
  if (outSize >= kParallelFrom && threads > 1) {
    *made = SourcePtr(new ParallelBzip2Decoder(std::move(in), outSize, threads));
    return arc::kOk;
  }
  std::unique_ptr<Bzip2Decoder> d(new Bzip2Decoder(std::move(in), outSize));
  if (!d->Init()) {
    *error = arc::Msg<arc::kMsgOutOfMemory>();
    return arc::kErrMemory;
  }
  *made = std::move(d);
  return arc::kOk;
}

}  // namespace sz
