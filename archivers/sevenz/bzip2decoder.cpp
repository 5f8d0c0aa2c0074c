// BZip2 (ZIP method 12, 7z method 040202) through libbzip2. Streams written
// one after another (parallel compressors do that) are read as one.
#include <bzlib.h>

#include <algorithm>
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

// Large inputs are decoded block by block on worker threads. A block begins
// with the 48-bit magic 0x314159265359 at any bit offset, and a stream ends
// with 0x177245385090 and the stream's combined CRC. Each block, from its
// magic to the next magic, is shifted to a byte boundary and wrapped as a
// stream of its own ("BZh", the level digit, the block, the end magic and a
// combined CRC equal to the block's CRC), which libbzip2 decodes and checks.
// The magic may also occur by chance inside compressed data: a block that
// fails only past the false boundary is tried again up to the next magic.
namespace {

const uint64_t kBlockMagic = 0x314159265359ull, kEndMagic = 0x177245385090ull;
const uint64_t kMask48 = (1ull << 48) - 1;
// Inputs shorter than this are decoded on the caller's thread.
const uint64_t kParallelFrom = 1u << 20;
// Output buffers kept for later blocks: a block of level 9 needs 900 kB and
// a little more; one of long runs can need up to some 46 MB.
const size_t kSpareCapacity = 2u << 20;

struct BzJob {
  enum Kind { kBlock, kStreamEnd, kDataEnd, kDamaged } kind = kBlock;
  uint64_t start = 0, end = 0;  // bits of the input: the block's magic to the next magic
  int level = 9;
  uint32_t crc = 0;  // the block's CRC, or the stream's combined CRC
  std::vector<uint8_t> mini;
  std::vector<uint8_t> out;
  int result = BZ_OK;
  bool reachedEnd = false;  // the decoder read past the block's own bits
  bool done = false;
};
typedef std::shared_ptr<BzJob> BzJobPtr;

// The decoder state libbzip2 takes for each block (some 3.6 MB at level 9),
// kept by a worker from block to block: under Wine every allocation that
// large is mapped afresh and faulted in page by page, which cost about as much
// as decoding.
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

 private:
  struct Slot {
    void* p;
    size_t n;
    bool used;
  };
  Slot slots_[4] = {};
};

// Decodes job.mini (one whole stream) into job.out, with the allocations of
// arena when there is one.
void DecodeMini(BzJob& job, BzArena* arena = nullptr) {
  bz_stream bz;
  memset(&bz, 0, sizeof bz);
  if (arena) {
    bz.bzalloc = &BzArena::Alloc;
    bz.bzfree = &BzArena::Free;
    bz.opaque = arena;
  }
  job.out.resize(size_t(job.level) * 100000 + 4096);
  if (BZ2_bzDecompressInit(&bz, 0, 0) != BZ_OK) {
    job.result = BZ_MEM_ERROR;
    return;
  }
  bz.next_in = (char*)job.mini.data();
  bz.avail_in = unsigned(job.mini.size());
  size_t have = 0;
  int r;
  for (;;) {
    if (have == job.out.size()) job.out.resize(job.out.size() * 2);
    bz.next_out = (char*)job.out.data() + have;
    bz.avail_out = unsigned(job.out.size() - have);
    r = BZ2_bzDecompress(&bz);
    have = job.out.size() - bz.avail_out;
    if (r != BZ_OK) break;
    if (bz.avail_in == 0 && bz.avail_out > 0) {
      r = BZ_UNEXPECTED_EOF;  // the data end inside the block
      break;
    }
  }
  // The block's bits end 4 bytes (the header) plus its bit length in; what
  // the decoder took beyond that was the wrapper's trailer.
  uint64_t bits = 32 + (job.end - job.start);
  job.reachedEnd = uint64_t(bz.total_in_lo32) * 8 > bits;
  BZ2_bzDecompressEnd(&bz);
  job.out.resize(have);
  job.result = r == BZ_STREAM_END ? BZ_OK : r;
}

class BzPool {
 public:
  explicit BzPool(int n) {
    for (int i = 0; i < n; i++) threads_.emplace_back([this] { Work(); });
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

 private:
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
      // No exception may leave a worker (it would end the host process): a
      // block whose output cannot be had is out of memory.
      try {
        DecodeMini(*job, &arena);
      } catch (...) {
        std::vector<uint8_t>().swap(job->out);
        job->result = BZ_MEM_ERROR;
      }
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
      if (outPos_ < cur_.size()) {
        size_t k = std::min(size - *got, cur_.size() - outPos_);
        memcpy(buf + *got, cur_.data() + outPos_, k);
        *got += k, outPos_ += k;
        continue;
      }
      if (ended_) break;
      if (!Fill(error)) return false;
      if (jobs_.empty()) return Damaged(error);
      BzJobPtr job = jobs_.front();
      jobs_.pop_front();
      if (job->kind == BzJob::kBlock) {
        pool_.Wait(*job);
        if (job->result != BZ_OK && !Retry(*job, error)) return false;
        combined_ = ((combined_ << 1) | (combined_ >> 31)) ^ job->crc;
        cur_.swap(job->out);
        outPos_ = 0;
        // The buffer given back serves a later block (see BzArena), unless a
        // block of long runs made it larger than blocks usually need.
        if (spare_.size() < pool_.Size() + 3 && job->out.capacity() <= kSpareCapacity)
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

  // The next magic (block or end) at bit from or later: 1 with its bit in
  // *at, 0 when the input ends first, -1 on a read failure.
  int FindMagic(uint64_t from, uint64_t* at, std::string* error) {
    for (uint64_t j = from / 8 + 1;; j++) {
      if (j + 7 > base_ + in_.size()) {
        if (!Need(j + 7 + (1u << 20), error)) return -1;
        if (j >= base_ + in_.size()) return 0;
      }
      uint8_t s = kMagicTable.second[in_[size_t(j - base_)]];
      if (!s) continue;
      for (int k = 0; k < 8; k++) {
        if (!(s & (1 << k))) continue;
        uint64_t p = (j - 1) * 8 + k;
        if (p < from || p + 48 > EndBits()) continue;
        uint64_t m = Bits48(p);
        if (m == kBlockMagic || m == kEndMagic) {
          *at = p;
          return 1;
        }
      }
    }
  }

  // Wraps the input's bits [start, end) as a stream of one block.
  void Wrap(BzJob& job) {
    uint64_t nbits = job.end - job.start;
    std::vector<uint8_t>& m = job.mini;
    m.assign({'B', 'Z', 'h', uint8_t('0' + job.level)});
    size_t first = size_t(job.start / 8 - base_);
    unsigned sh = unsigned(job.start % 8);
    size_t whole = size_t(nbits / 8);
    m.resize(4 + whole);
    const uint8_t* src = in_.data() + first;
    if (sh == 0) {
      memcpy(&m[4], src, whole);
    } else {
      for (size_t i = 0; i < whole; i++) m[4 + i] = uint8_t((src[i] << sh) | (src[i + 1] >> (8 - sh)));
    }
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
    int r = FindMagic(pos_ + 48, &next, error);
    if (r < 0) return false;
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

  // A block failed: unless the decoder failed within the block's own bits,
  // its end was a false magic; the block is decoded again here up to each
  // following magic in turn. The work queued behind it is dropped.
  bool Retry(BzJob& job, std::string* error) {
    jobs_.clear();
    for (;;) {
      if (job.result == BZ_MEM_ERROR) {
        *error = arc::Msg<arc::kMsgOutOfMemory>();
        return false;
      }
      if (!job.reachedEnd || job.end >= EndBits()) return Damaged(error);
      uint64_t next = 0;
      int r = FindMagic(job.end + 1, &next, error);
      if (r < 0) return false;
      job.end = r == 0 ? EndBits() : next;
      Wrap(job);
      DecodeMini(job);
      if (job.result == BZ_OK) break;
    }
    pos_ = job.end;
    level_ = job.level;
    inStream_ = true;
    scanDone_ = job.end >= EndBits() && inEnded_;
    if (scanDone_) Push(BzJob::kDamaged);  // the stream's end is missing
    return true;
  }

  // Lets go of input bytes that no queued block needs.
  void Compact() {
    uint64_t keep = pos_ / 8;
    for (auto& j : jobs_)
      if (j->kind == BzJob::kBlock) keep = std::min(keep, j->start / 8);
    if (keep - base_ < (4u << 20)) return;
    in_.erase(in_.begin(), in_.begin() + ptrdiff_t(keep - base_));
    base_ = keep;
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
  std::vector<uint8_t> cur_;
  size_t outPos_ = 0;
  std::vector<std::vector<uint8_t>> spare_;  // output buffers of blocks done with
  BzPool pool_;  // last: its threads stop before the jobs go
};

}  // namespace

int NewBzip2Decoder(SourcePtr in, uint64_t outSize, SourcePtr* made, std::string* error) {
  int threads = int(std::min(std::thread::hardware_concurrency(), 8u));
  if (outSize >= kParallelFrom && threads > 1 && arc::FsWorkerThreads() > 0) {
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
