// Writing 7z archives (7zFormat.txt): one solid LZMA2 folder through
// liblzma, and the header, itself packed with LZMA2.
#include "sevenzip/sevenzwrite.h"

#include <lzma.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

#include "common/fsys.h"
#include "common/password.h"
#include "common/text.h"
#include "sevenz/crypto.h"
#include "sevenz/sevenzaes.h"
#include "sevenz/sevenzcommon.h"

namespace sz {


static void WriteNumber(std::vector<uint8_t>& b, uint64_t v) {
  uint8_t first = 0, mask = 0x80;
  int i;
  for (i = 0; i < 8; i++) {
    if (v < (uint64_t(1) << (7 * (i + 1)))) {
      first |= uint8_t(v >> (8 * i));
      break;
    }
    first |= mask;
    mask >>= 1;
  }
  b.push_back(first);
  for (int k = 0; k < i; k++) b.push_back(uint8_t(v >> (8 * k)));
}

static void WriteBits(std::vector<uint8_t>& b, const std::vector<bool>& bits) {
  uint8_t cur = 0;
  for (size_t i = 0; i < bits.size(); i++) {
    if (bits[i]) cur |= uint8_t(0x80 >> (i & 7));
    if ((i & 7) == 7) {
      b.push_back(cur);
      cur = 0;
    }
  }
  if (bits.size() & 7) b.push_back(cur);
}

struct SevenZWriter::Encoder {
  ~Encoder() {
    if (started) lzma_end(&strm);
  }
  lzma_stream strm = LZMA_STREAM_INIT;
  bool started = false;
};

// 7-Zip's own number of rounds: 2^19.
static const unsigned kAesCyclesPower = 19;
static const size_t kAesSaltSize = 16;

struct SevenZWriter::Crypt {
  ~Crypt() {
    arc::WipeString(&password);
    arc::WipeBytes(key, sizeof key);
    if (raw) arc::WipeBytes(raw.get(), kBuffer + kAesBlock);
  }
  enum : size_t { kBuffer = 1 << 16 };
  std::u16string password;
  bool header = false;
  uint8_t key[32] = {};
  uint8_t salt[kAesSaltSize] = {};
  AesCbcEncoder aes;
  std::unique_ptr<uint8_t[]> raw;
  uint8_t* buf = nullptr;  // 16-byte aligned inside raw
  size_t have = 0;
  // The coder's properties: rounds, sizes of the salt and the IV (both 16),
  // then the salt and the IV.
  std::vector<uint8_t> Props(const uint8_t iv[kAesBlock]) const {
    std::vector<uint8_t> p;
    p.push_back(uint8_t(0xC0 | kAesCyclesPower));
    p.push_back(uint8_t(((kAesSaltSize - 1) << 4) | (kAesBlock - 1)));
    p.insert(p.end(), salt, salt + kAesSaltSize);
    p.insert(p.end(), iv, iv + kAesBlock);
    return p;
  }
};

// ---- Block mode: the solid stream cut into blocks compressed on worker
// threads, as 7-Zip's LZMA2 encoder does with several threads. Each block is
// a raw LZMA2 stream of its own (its first chunk resets the dictionary and
// the state); the blocks' chunks follow one another without their end
// markers, and one end marker closes the whole, so that every LZMA2 decoder
// reads it as one stream.

// What the encoders, the blocks in memory and their output may take
// together: a 32-bit process has 2 GiB of address space, shared with its host.
static const uint64_t kBlockModeMemory = 1u << 30;
static const size_t kMinBlock = 1u << 20;
// Input handed to liblzma at a time, so that a stop is seen soon.
static const size_t kEncodeStep = 1u << 18;

// Where a block ends is chosen so that the blocks' packed sizes come out
// about equal rather than their input sizes: the decoders decode the blocks
// side by side, each in a time that follows its packed size. What a piece
// will pack to is guessed from the first kSample bytes of each kGranule,
// and the cuts fall on multiples of kGranule from the stream's start.
static const size_t kGranule = 1u << 18;
static const size_t kSample = 1u << 16;

static uint32_t Log2Q8(uint32_t x) {  // log2 of x >= 1 in 1/256 steps
  int m = 31;
  while (!(x >> m)) m--;
  uint32_t frac = m >= 8 ? (x >> (m - 8)) & 0xFF : (x << (8 - m)) & 0xFF;
  return (uint32_t(m) << 8) + frac;
}

// A rough measure, in bits, of what LZMA makes of a piece of data: a greedy
// search for matches of 4 bytes or more over a small hash table (12 bits
// each, which follows LZMA's sizes of texts against those of data that does
// not compress best), the literals left at their order-0 entropy. Integers
// only, so that the same bytes give the same figure on every machine.
static uint64_t EstimateBits(const uint8_t* p, size_t n) {
  static const int kHashBits = 12;
  uint32_t table[1u << kHashBits] = {};  // a position + 1, or 0
  uint32_t hist[256] = {};
  uint32_t literals = 0;
  uint64_t bits = 0;
  size_t i = 0;
  while (i + 4 <= n) {
    uint32_t v;
    memcpy(&v, p + i, 4);
    uint32_t h = (v * 2654435761u) >> (32 - kHashBits);
    uint32_t cand = table[h];
    table[h] = uint32_t(i + 1);
    if (cand && memcmp(p + cand - 1, p + i, 4) == 0) {
      size_t from = cand - 1, len = 4;
      while (i + len < n && len < 273 && p[from + len] == p[i + len]) len++;
      bits += 12;
      i += len;
      continue;
    }
    hist[p[i++]]++;
    literals++;
  }
  for (; i < n; i++) hist[p[i]]++, literals++;
  if (literals == 0) return bits;
  uint64_t q8 = uint64_t(literals) * Log2Q8(literals);
  for (uint32_t c : hist)
    if (c) q8 -= uint64_t(c) * Log2Q8(c);
  return bits + q8 / 256 + 1;
}

struct SevenZWriter::Blocks {
  // A block is given to the workers as soon as the caller starts to fill it,
  // so that its worker encodes while the caller reads the files that follow
  // (and the progress follows the reading); the caller publishes what it has
  // filled every kEncodeStep bytes, and closes the block when it is full or
  // the input ends. It never writes below what it published, and a block's
  // input is kept from block to block, so the worker reads it unlocked.
  struct Block {
    std::vector<uint8_t> in;
    std::unique_ptr<uint8_t[]> out;  // kept from block to block
    size_t outCap = 0, outLen = 0;
    size_t filled = 0;                  // the caller's
    size_t ready = 0;                   // published to the worker (under m_)
    bool closed = false, done = false;  // under m_
    int result = arc::kOk;
  };

  // Blocks of about blockSize bytes of input, each cut within slack of that
  // (slack 0: exactly there, the last one shorter).
  Blocks(const lzma_options_lzma& opt, size_t blockSize, size_t slack, int slots)
      : opt_(opt),
        blockSize_(blockSize),
        lo_(blockSize - slack),
        max_(blockSize + slack),
        window_(blockSize + 2 * slack) {
    for (int i = 0; i < slots; i++) ring_.push_back(std::unique_ptr<Block>(new Block));
  }
  ~Blocks() {
    {
      std::lock_guard<std::mutex> l(m_);
      stop_ = true;
    }
    cv_.notify_all();
    fillCv_.notify_all();
    for (std::thread& t : threads_) t.join();
  }
  // Starts up to n workers; a thread that cannot be had leaves fewer.
  void Start(int n) {
    for (int i = 0; i < n; i++) {
      try {
        threads_.emplace_back(&Blocks::Work, this);
      } catch (...) {
        break;
      }
    }
  }

  void Work() {
    lzma_stream strm = LZMA_STREAM_INIT;
    std::unique_lock<std::mutex> l(m_);
    for (;;) {
      cv_.wait(l, [&] { return stop_ || !todo_.empty(); });
      if (stop_) break;
      Block* b = todo_.front();
      todo_.erase(todo_.begin());
      l.unlock();
      int r;
      try {
        r = Encode(strm, *b);
      } catch (...) {
        r = arc::kErrMemory;  // no exception may leave a worker thread
      }
      l.lock();
      b->result = r;
      b->done = true;
      doneCv_.notify_all();
    }
    l.unlock();
    lzma_end(&strm);
  }

  // Makes the first upto bytes of b the worker's, and with last ends the
  // block there.
  void Publish(Block& b, size_t upto, bool last) {
    {
      std::lock_guard<std::mutex> l(m_);
      b.ready = upto;
      b.closed = last;
    }
    fillCv_.notify_all();
  }

  // The bytes at stream position at, in the block being filled or in the one
  // read ahead after it.
  const uint8_t* At(uint64_t at) const {
    uint64_t off = at - start_;
    return off < max_ ? open_->in.data() + off : ahead_->in.data() + (off - max_);
  }
  // Guesses the packed size of every whole granule given so far (with end,
  // of the last one too, however short).
  void Estimate(bool end) {
    for (;;) {
      uint64_t at = uint64_t(cost_.size()) * kGranule;
      if (at >= pos_ || (!end && pos_ - at < kGranule)) break;
      size_t len = size_t(std::min<uint64_t>(kGranule, pos_ - at));
      size_t sample = std::min(len, kSample);
      cost_.push_back(EstimateBits(At(at), sample) * len / sample);
    }
  }
  // Where the block being filled (from start_) ends, of the data up to pos_:
  // at its planned size, unless the guessed packed size of what is here on
  // one side is more than twice that of the other (the guess is off by a
  // third between texts and programs); then the granule edge within its
  // bounds that best halves them, so that with the rest of the input here
  // (last) the last two blocks pack to about the same. A cut costs more in
  // some places than in others (within a run of like files more of what
  // follows refers back across it: a 55 MB tar of texts and programs packed
  // 1 % larger with its cut 1.2 MB sooner), which the guess cannot see: the
  // planned cut stays where the gain is small.
  uint64_t ChooseCut(bool last) const {
    uint64_t lo = start_ + lo_, hi = start_ + max_;
    if (last) hi = std::min(hi, (pos_ - 1) / kGranule * kGranule);
    if (hi <= lo) return lo;
    size_t first = size_t(start_ / kGranule), end = size_t((pos_ + kGranule - 1) / kGranule);
    uint64_t total = 0, planned = 0;
    uint64_t plannedAt = std::min(start_ + blockSize_, hi);
    for (size_t g = first; g < end; g++) {
      total += cost_[g];
      if (uint64_t(g) * kGranule < plannedAt) planned += cost_[g];
    }
    uint64_t small = std::min(planned, total - planned), large = std::max(planned, total - planned);
    if (large <= small * 2) return plannedAt;
    uint64_t before = 0, best = lo, bestGap = UINT64_MAX;
    for (size_t g = first; uint64_t(g) * kGranule <= hi; g++) {
      uint64_t at = uint64_t(g) * kGranule;
      if (at >= lo) {
        uint64_t twice = 2 * before;
        uint64_t gap = twice > total ? twice - total : total - twice;
        if (gap < bestGap) bestGap = gap, best = at;
      }
      if (g < end) before += cost_[g];
    }
    return best;
  }

  int Encode(lzma_stream& strm, Block& b) {
    lzma_options_lzma opt = opt_;
    lzma_filter filters[2] = {{LZMA_FILTER_LZMA2, &opt}, {LZMA_VLI_UNKNOWN, nullptr}};
    if (lzma_raw_encoder(&strm, filters) != LZMA_OK) return arc::kErrMemory;
    // Room for a whole block of data that does not compress (stored chunks:
    // 3 bytes for each 64 KiB), kept from block to block.
    b.outLen = 0;
    size_t want = max_ + max_ / 256 + (64u << 10);
    if (b.outCap < want) {
      b.out.reset();
      b.out.reset(new uint8_t[want]);
      b.outCap = want;
    }
    size_t at = 0, counted = 0;
    for (;;) {
      size_t ready;
      bool closed;
      {
        std::unique_lock<std::mutex> l(m_);
        fillCv_.wait(l, [&] { return stop_ || b.closed || b.ready - at >= kEncodeStep; });
        if (stop_) return arc::kErrCancelled;
        ready = b.ready;
        closed = b.closed;
      }
      size_t n = std::min(kEncodeStep, ready - at);
      strm.next_in = b.in.data() + at;
      strm.avail_in = n;
      lzma_action action = closed && at + n == ready ? LZMA_FINISH : LZMA_RUN;
      at += n;
      for (;;) {
        if (b.outCap - b.outLen < (64u << 10)) {
          size_t cap = b.outCap + b.outCap / 2;
          std::unique_ptr<uint8_t[]> more(new uint8_t[cap]);
          memcpy(more.get(), b.out.get(), b.outLen);
          b.out.swap(more);
          b.outCap = cap;
        }
        strm.next_out = b.out.get() + b.outLen;
        strm.avail_out = b.outCap - b.outLen;
        lzma_ret ret = lzma_code(&strm, action);
        b.outLen = b.outCap - strm.avail_out;
        // What liblzma has taken is encoded but for its few bytes of lookahead.
        size_t taken = at - strm.avail_in;
        encoded_ += taken - counted;
        counted = taken;
        if (ret == LZMA_STREAM_END) {
          // The block's own end marker goes: the stream goes on.
          if (b.outLen == 0 || b.out[b.outLen - 1] != 0) return arc::kErrWrite;
          b.outLen--;
          return arc::kOk;
        }
        if (ret != LZMA_OK) return ret == LZMA_MEM_ERROR ? arc::kErrMemory : arc::kErrWrite;
        if (action == LZMA_RUN && strm.avail_in == 0) break;
      }
    }
  }

  const lzma_options_lzma opt_;
  // The planned input of a block; each ends between lo_ and max_ bytes
  // from its start, chosen once the caller has given window_ bytes from
  // there (or the input ended): what comes past max_ waits in ahead_, the
  // next block, not yet handed to a worker.
  const size_t blockSize_, lo_, max_, window_;
  // The caller's: the block being filled and where it starts in the stream,
  // the one read ahead, the stream's bytes given so far, and the guessed
  // packed size (bits) of each granule of them.
  Block* open_ = nullptr;
  Block* ahead_ = nullptr;
  uint64_t start_ = 0, pos_ = 0;
  std::vector<uint64_t> cost_;
  // The blocks in stream order: ring_[head_] is the oldest; count_ are in use,
  // the last of them being filled by the caller unless it is closed.
  std::vector<std::unique_ptr<Block>> ring_;
  size_t head_ = 0, count_ = 0;
  std::vector<Block*> todo_;
  std::vector<std::thread> threads_;
  std::mutex m_;
  std::condition_variable cv_, fillCv_, doneCv_;
  std::atomic<bool> stop_{false};
  // The input the workers have encoded, of all blocks together.
  std::atomic<uint64_t> encoded_{0};
};

// The block size, dictionary and number of workers of block mode within
// kBlockModeMemory, or false for one stream on the caller's thread. The
// blocks are as long as 4 times the dictionary (3 times for the strong level,
// whose search costs more memory), or shorter, so that an input of a few
// blocks still keeps every worker busy; a block needs no dictionary larger
// than itself.
// Each block may end up to half its size sooner or later (the slack) where
// that balances the blocks' packed sizes, when memory allows; without it
// (slack 0) the blocks end exactly at their size.
static bool PlanBlocks(const lzma_options_lzma& level, int preset, uint64_t sizeHint, int workers,
                       lzma_options_lzma* opt, size_t* blockSize, size_t* slack, int* threads) {
  const bool strong = preset >= 7;
  const uint32_t largeDict = strong ? 32u << 20 : 16u << 20;
  const uint64_t maxBlock = uint64_t(largeDict) * (strong ? 3 : 4);
  for (int w = workers; w >= 2; w--) {
    uint64_t b = (sizeHint + uint64_t(w) - 1) / uint64_t(w);
    b = (b + kMinBlock - 1) / kMinBlock * kMinBlock;
    b = std::min(std::max<uint64_t>(b, kMinBlock), maxBlock);
    if (sizeHint <= b) return false;  // one block: no worker would help
    *opt = level;
    opt->dict_size = uint32_t(b <= (32u << 20) ? b : largeDict);
    lzma_filter filters[2] = {{LZMA_FILTER_LZMA2, opt}, {LZMA_VLI_UNKNOWN, nullptr}};
    uint64_t encoder = lzma_raw_encoder_memusage(filters);
    if (encoder == UINT64_MAX) return false;
    // Each worker's encoder; each block (one per worker and the one the
    // caller fills) and its output, at most about as long.
    for (uint64_t s : {b / 2, uint64_t(0)}) {
      if (uint64_t(w) * encoder + uint64_t(w + 1) * 2 * (b + s) <= kBlockModeMemory) {
        *blockSize = size_t(b);
        *slack = size_t(s);
        *threads = w;
        return true;
      }
    }
  }
  return false;
}

// Takes the next slot of the ring for a block, after the oldest is written
// if all are in use (claimed false: a stop or a fault, in the result).
int SevenZWriter::ClaimBlock(bool* claimed) {
  Blocks& k = *blocks_;
  *claimed = false;
  if (k.count_ == k.ring_.size()) {
    int r = DrainBlocks(false, true);
    if (r != arc::kOk) return r;
  }
  k.count_++;
  Blocks::Block* b = k.ring_[(k.head_ + k.count_ - 1) % k.ring_.size()].get();
  if (b->in.size() < k.max_) b->in.resize(k.max_);  // kept from block to block
  *claimed = true;
  return arc::kOk;
}

int SevenZWriter::CutBlock(bool last) {
  Blocks& k = *blocks_;
  Blocks::Block* b = k.open_;
  k.Estimate(last);
  uint64_t cut = k.ChooseCut(last);
  size_t keep = size_t(cut - k.start_), tail = b->filled - keep;
  Blocks::Block* next = k.ahead_;
  if (!next) {
    bool claimed;
    int r = ClaimBlock(&claimed);
    if (!claimed) return r;
    next = k.ring_[(k.head_ + k.count_ - 1) % k.ring_.size()].get();
    next->filled = 0;
  }
  // The next block: what came past the cut in this one, then what was read
  // ahead.
  memmove(next->in.data() + tail, next->in.data(), next->filled);
  memcpy(next->in.data(), b->in.data() + keep, tail);
  next->filled += tail;
  b->filled = keep;
  k.Publish(*b, keep, true);
  k.open_ = next;
  k.ahead_ = nullptr;
  k.start_ = cut;
  {
    std::lock_guard<std::mutex> l(k.m_);
    k.todo_.push_back(next);
  }
  k.cv_.notify_one();
  if (next->filled) k.Publish(*next, std::min(next->filled, k.lo_), false);
  return DrainBlocks(false, false);
}

int SevenZWriter::CloseBlock() {
  Blocks& k = *blocks_;
  if (!k.open_) return arc::kOk;
  if (k.pos_ - k.start_ > k.blockSize_) {
    int r = CutBlock(true);
    if (r != arc::kOk) return r;
  }
  k.Publish(*k.open_, k.open_->filled, true);
  k.open_ = nullptr;
  return arc::kOk;
}

// Writes the oldest blocks that are done; with oneAtLeast it waits for the
// oldest (with all, for every closed one), calling the poll meanwhile.
int SevenZWriter::DrainBlocks(bool all, bool oneAtLeast) {
  Blocks& k = *blocks_;
  bool waited = false;
  while (k.count_ > 0) {
    Blocks::Block* b = k.ring_[k.head_].get();
    {
      std::unique_lock<std::mutex> l(k.m_);
      if (!b->closed) break;  // the block being filled
      while (!b->done && (all || (oneAtLeast && !waited))) {
        l.unlock();
        if (poll_ && !poll_(pollContext_)) return arc::kErrCancelled;
        l.lock();
        k.doneCv_.wait_for(l, std::chrono::milliseconds(50), [&] { return b->done; });
      }
      if (!b->done) break;
    }
    if (b->result != arc::kOk) return b->result;
    if (b->outLen && !WritePacked(b->out.get(), b->outLen)) return arc::kErrWrite;
    {
      std::lock_guard<std::mutex> l(k.m_);
      b->filled = b->ready = 0;
      b->closed = b->done = false;
    }
    k.head_ = (k.head_ + 1) % k.ring_.size();
    k.count_--;
    waited = true;
  }
  return arc::kOk;
}

int SevenZWriter::WriteBlocks(const uint8_t* data, size_t size) {
  Blocks& k = *blocks_;
  while (size > 0) {
    if (!k.open_) {
      bool claimed;
      int r = ClaimBlock(&claimed);
      if (!claimed) return r;
      Blocks::Block* b = k.ring_[(k.head_ + k.count_ - 1) % k.ring_.size()].get();
      b->filled = 0;
      k.open_ = b;
      k.start_ = k.pos_;
      {
        std::lock_guard<std::mutex> l(k.m_);
        k.todo_.push_back(b);
      }
      k.cv_.notify_one();
    }
    Blocks::Block* b = k.open_;
    uint64_t off = k.pos_ - k.start_;
    if (off == k.window_) {  // more comes: the block's end can be chosen
      int r = CutBlock(false);
      if (r != arc::kOk) return r;
      continue;
    }
    size_t n;
    if (off < k.max_) {
      n = size_t(std::min<uint64_t>(size, k.max_ - off));
      memcpy(b->in.data() + off, data, n);
      b->filled += n;
    } else {
      if (!k.ahead_) {
        bool claimed;
        int r = ClaimBlock(&claimed);
        if (!claimed) return r;
        k.ahead_ = k.ring_[(k.head_ + k.count_ - 1) % k.ring_.size()].get();
        k.ahead_->filled = 0;
      }
      n = size_t(std::min<uint64_t>(size, k.window_ - off));
      memcpy(k.ahead_->in.data() + k.ahead_->filled, data, n);
      k.ahead_->filled += n;
    }
    k.pos_ += n;
    data += n;
    size -= n;
    k.Estimate(false);
    // The worker may have what lies before the earliest cut.
    size_t safe = std::min(b->filled, k.lo_);
    if (safe - b->ready >= kEncodeStep || (safe == k.lo_ && b->ready < safe)) k.Publish(*b, safe, false);
  }
  return arc::kOk;
}

uint64_t SevenZWriter::Behind() const {
  if (!blocks_) return 0;
  uint64_t encoded = blocks_->encoded_;
  return unpackTotal_ > encoded ? unpackTotal_ - encoded : 0;
}

SevenZWriter::SevenZWriter(arc::OutStream& out) : out_(out), enc_(new Encoder) {}

SevenZWriter::~SevenZWriter() {}

void SevenZWriter::SetEncryption(const std::u16string& password, bool header) {
  crypt_.reset(new Crypt);
  crypt_->password.reserve(arc::kMaxPassword);  // never moved: no copy left behind
  crypt_->password.append(password, 0, std::min<size_t>(password.size(), arc::kMaxPassword));
  crypt_->header = header;
}

bool SevenZWriter::WritePacked(const uint8_t* data, size_t size) {
  lzmaSize_ += size;
  if (!crypt_) return out_.Write(data, size);
  Crypt& c = *crypt_;
  while (size > 0) {
    size_t n = std::min(size, Crypt::kBuffer - c.have);
    memcpy(c.buf + c.have, data, n);
    c.have += n;
    data += n;
    size -= n;
    if (c.have == Crypt::kBuffer) {
      c.aes.Encode(c.buf, c.have / kAesBlock);
      if (!out_.Write(c.buf, c.have)) return false;
      c.have = 0;
    }
  }
  return true;
}

bool SevenZWriter::EndPacked() {
  if (!crypt_) return true;
  Crypt& c = *crypt_;
  size_t padded = (c.have + kAesBlock - 1) / kAesBlock * kAesBlock;
  memset(c.buf + c.have, 0, padded - c.have);
  c.aes.Encode(c.buf, padded / kAesBlock);
  bool ok = !padded || out_.Write(c.buf, padded);
  c.have = 0;
  return ok;
}

// With 7zAES, in the order 7-Zip writes them: 7zAES (coder 0) reads the
// packed stream, and its output (out stream 0) is LZMA2's input (in stream 1).
void SevenZWriter::WriteFolder(std::vector<uint8_t>& h, const std::vector<uint8_t>& props, uint64_t unpackSize,
                               const std::vector<uint8_t>& aesProps, uint64_t lzmaSize) {
  h.push_back(kFolder);
  WriteNumber(h, 1);
  h.push_back(0);
  WriteNumber(h, aesProps.empty() ? 1 : 2);  // coders
  if (!aesProps.empty()) {
    static const uint8_t kAesId[4] = {0x06, 0xF1, 0x07, 0x01};
    h.push_back(uint8_t(0x20 | 4));  // id size 4, with properties
    h.insert(h.end(), kAesId, kAesId + 4);
    WriteNumber(h, aesProps.size());
    h.insert(h.end(), aesProps.begin(), aesProps.end());
  }
  h.push_back(uint8_t(0x20 | 1));  // id size 1, with properties
  h.push_back(0x21);               // LZMA2
  WriteNumber(h, props.size());
  h.insert(h.end(), props.begin(), props.end());
  if (!aesProps.empty()) {
    WriteNumber(h, 1);  // bind pair: in stream 1 from out stream 0
    WriteNumber(h, 0);
  }
  h.push_back(kCodersUnPackSize);
  if (!aesProps.empty()) WriteNumber(h, lzmaSize);
  WriteNumber(h, unpackSize);
}

int SevenZWriter::Begin(int preset, uint64_t sizeHint, std::string* error) {
  base_ = out_.Tell();
  if (crypt_) {
    Crypt& c = *crypt_;
    uint8_t iv[kAesBlock];
    if (!arc::RandomBytes(c.salt, sizeof c.salt) || !arc::RandomBytes(iv, sizeof iv)) {
      *error = arc::Msg<arc::kMsgNoRandomBytes>();
      return arc::kErrUnsupported;
    }
    SevenZAesKeys keys;
    int r = keys.Get(kAesCyclesPower, c.salt, sizeof c.salt, c.password, c.key, error);
    if (r != arc::kOk) return r;
    c.aes.Init(c.key, iv);
    props7zAes_ = c.Props(iv);
    arc::WipeBytes(iv, sizeof iv);
    c.raw.reset(new uint8_t[Crypt::kBuffer + kAesBlock]);
    c.buf = c.raw.get() + (kAesBlock - uintptr_t(c.raw.get()) % kAesBlock) % kAesBlock;
  }
  uint8_t zero[32] = {0};
  if (!out_.Write(zero, 32)) {
    *error = arc::Msg<arc::kMsgCannotWriteArchive>();
    return arc::kErrWrite;
  }
  lzma_options_lzma opt;
  if (lzma_lzma_preset(&opt, uint32_t(preset))) {
    *error = arc::Msg<arc::kMsgBadCompressionLevel>();
    return arc::kErrCommand;
  }
  // A 32 MiB dictionary at both levels, never beyond the input: the stronger
  // level searches longer matches instead, since a larger dictionary would need
  // more memory than a 32-bit process can count on (about 11 times its size).
  uint32_t dict = 32u << 20;
  uint32_t need = 1 << 16;
  while (need < sizeHint && need < dict) need <<= 1;
  opt.dict_size = std::min(dict, need);
  lzma_options_lzma blockOpt;
  size_t blockSize = 0, slack = 0;
  int threads = 0;
  if (PlanBlocks(opt, preset, sizeHint, arc::FsWorkerThreads(), &blockOpt, &blockSize, &slack, &threads)) {
    blocks_.reset(new Blocks(blockOpt, blockSize, slack, threads + 1));
    blocks_->Start(threads);
    if (blocks_->threads_.empty()) {
      blocks_.reset();  // no thread to be had: one stream, as on one core
    } else {
      lzma_filter filters[2] = {{LZMA_FILTER_LZMA2, &blockOpt}, {LZMA_VLI_UNKNOWN, nullptr}};
      uint32_t propsSize = 0;
      lzma_properties_size(&propsSize, filters);
      props_.resize(propsSize);
      lzma_properties_encode(filters, props_.data());
      buf_.resize(kChunk);
      return arc::kOk;
    }
  }
  lzma_filter filters[2] = {{LZMA_FILTER_LZMA2, &opt}, {LZMA_VLI_UNKNOWN, nullptr}};
  uint32_t propsSize = 0;
  lzma_properties_size(&propsSize, filters);
  props_.resize(propsSize);
  lzma_properties_encode(filters, props_.data());
  lzma_ret ret = lzma_raw_encoder(&enc_->strm, filters);
  if (ret != LZMA_OK) {
    *error = arc::Msg<arc::kMsgCompressorNoMemory>();
    return arc::kErrMemory;
  }
  enc_->started = true;
  buf_.resize(kChunk);
  stage_.resize(4u << 20);
  return arc::kOk;
}

void SevenZWriter::AddEmpty(const NewItem& item) {
  Rec r;
  r.item = item;
  recs_.push_back(r);
}

int SevenZWriter::BeginFile(const NewItem& item) {
  Rec r;
  r.item = item;
  recs_.push_back(r);
  return arc::kOk;
}

int SevenZWriter::Pump(bool finish) {
  lzma_stream& strm = enc_->strm;
  lzma_action action = finish ? LZMA_FINISH : LZMA_RUN;
  // Under LZMA_RUN the encoder gives output only while it takes input: once
  // all is taken, another call makes no progress even when the last one
  // filled the output buffer (what the encoder holds comes out with the next
  // input or at LZMA_FINISH), and liblzma answers the second such call in a
  // row with LZMA_BUF_ERROR.
  while (action != LZMA_RUN || strm.avail_in > 0) {
    strm.next_out = buf_.data();
    strm.avail_out = buf_.size();
    lzma_ret ret = lzma_code(&strm, action);
    size_t have = buf_.size() - strm.avail_out;
    if (have && !WritePacked(buf_.data(), have)) return arc::kErrWrite;
    if (ret == LZMA_STREAM_END) return arc::kOk;
    if (ret != LZMA_OK) return ret == LZMA_MEM_ERROR ? arc::kErrMemory : arc::kErrWrite;
  }
  return arc::kOk;
}

int SevenZWriter::Write(const void* data, size_t size) {
  Rec& r = recs_.back();
  r.crc = Crc32(r.crc, data, size);
  r.size += size;
  r.hasStream = r.size > 0;
  unpackTotal_ += size;
  if (blocks_) return WriteBlocks((const uint8_t*)data, size);
  // Small files are gathered into large blocks: the encoder loses speed and
  // ratio when it is fed many small pieces.
  const uint8_t* p = (const uint8_t*)data;
  while (size > 0) {
    size_t n = std::min(size, stage_.size() - staged_);
    memcpy(stage_.data() + staged_, p, n);
    staged_ += n;
    p += n;
    size -= n;
    if (staged_ == stage_.size()) {
      int r = Feed();
      if (r != arc::kOk) return r;
    }
  }
  return arc::kOk;
}

int SevenZWriter::Feed() {
  // Nothing staged (the input ended exactly at a full stage, which was fed
  // already): liblzma answers a second call that can make no progress with
  // LZMA_BUF_ERROR, so an empty call is never made.
  if (staged_ == 0) return arc::kOk;
  enc_->strm.next_in = stage_.data();
  enc_->strm.avail_in = staged_;
  staged_ = 0;
  return Pump(false);
}

int SevenZWriter::EndFile() { return arc::kOk; }

bool SevenZWriter::PackHeader(const std::vector<uint8_t>& h, std::vector<uint8_t>* packed, bool always) {
  if (h.size() < 128 && !always) return false;  // a tiny header gains nothing
  lzma_options_lzma opt;
  if (lzma_lzma_preset(&opt, 7)) return false;
  uint32_t dict = 1 << 16;
  while (dict < h.size() && dict < (64u << 20)) dict <<= 1;
  opt.dict_size = dict;
  lzma_filter filters[2] = {{LZMA_FILTER_LZMA2, &opt}, {LZMA_VLI_UNKNOWN, nullptr}};
  uint32_t propsSize = 0;
  if (lzma_properties_size(&propsSize, filters) != LZMA_OK) return false;
  headerProps_.resize(propsSize);
  if (lzma_properties_encode(filters, headerProps_.data()) != LZMA_OK) return false;
  packed->resize(h.size() + h.size() / 16 + 1024);
  size_t pos = 0;
  if (lzma_raw_buffer_encode(filters, nullptr, h.data(), h.size(), packed->data(), &pos, packed->size()) != LZMA_OK)
    return false;
  packed->resize(pos);
  return always || pos < h.size();
}

int SevenZWriter::Finish(std::string* error) {
  *error = arc::Msg<arc::kMsgCannotWriteArchive>();
  int r = arc::kOk;
  if (unpackTotal_ && blocks_) {
    r = CloseBlock();
    if (r == arc::kOk) r = DrainBlocks(true, true);
    static const uint8_t kEndMarker = 0;
    if (r == arc::kOk && !WritePacked(&kEndMarker, 1)) r = arc::kErrWrite;
  } else if (unpackTotal_) {
    r = Feed();
    if (r == arc::kOk) r = Pump(true);
  }
  if (r == arc::kOk && unpackTotal_ && !EndPacked()) r = arc::kErrWrite;
  if (r != arc::kOk) return r;
  uint64_t packSize = out_.Tell() - base_ - 32;
  size_t numStreams = 0;
  std::vector<bool> emptyStream, emptyFile;
  bool anyEmpty = false, anyEmptyFile = false;
  for (const Rec& rec : recs_) {
    emptyStream.push_back(!rec.hasStream);
    if (!rec.hasStream) {
      emptyFile.push_back(!rec.item.isDir);
      anyEmpty = true;
      anyEmptyFile |= !rec.item.isDir;
    } else {
      numStreams++;
    }
  }
  std::vector<uint8_t> h;
  h.push_back(kHeader);
  if (numStreams) {
    h.push_back(kMainStreamsInfo);
    h.push_back(kPackInfo);
    WriteNumber(h, 0);
    WriteNumber(h, 1);
    h.push_back(kSize);
    WriteNumber(h, packSize);
    h.push_back(kEnd);
    h.push_back(kUnPackInfo);
    WriteFolder(h, props_, unpackTotal_, props7zAes_, lzmaSize_);
    h.push_back(kEnd);
    h.push_back(kSubStreamsInfo);
    h.push_back(kNumUnPackStream);
    WriteNumber(h, numStreams);
    h.push_back(kSize);
    size_t k = 0;
    for (const Rec& rec : recs_)
      if (rec.hasStream && ++k < numStreams) WriteNumber(h, rec.size);
    h.push_back(kCRC);
    h.push_back(1);
    for (const Rec& rec : recs_)
      if (rec.hasStream) arc::Put32(h, rec.crc);
    h.push_back(kEnd);
    h.push_back(kEnd);
  }
  if (!recs_.empty()) {
    h.push_back(kFilesInfo);
    WriteNumber(h, recs_.size());
    std::vector<uint8_t> p;
    if (anyEmpty) {
      WriteBits(p, emptyStream);
      h.push_back(kEmptyStream);
      WriteNumber(h, p.size());
      h.insert(h.end(), p.begin(), p.end());
      if (anyEmptyFile) {
        p.clear();
        WriteBits(p, emptyFile);
        h.push_back(kEmptyFile);
        WriteNumber(h, p.size());
        h.insert(h.end(), p.begin(), p.end());
      }
    }
    p.clear();
    p.push_back(0);
    for (const Rec& rec : recs_) {
      std::u16string n = arc::Utf8ToUtf16(rec.item.name);
      for (char16_t c : n) arc::Put16(p, c);
      arc::Put16(p, 0);
    }
    h.push_back(kName);
    WriteNumber(h, p.size());
    h.insert(h.end(), p.begin(), p.end());
    p.clear();
    p.push_back(1);
    p.push_back(0);
    for (const Rec& rec : recs_) arc::Put64(p, rec.item.mtime);
    h.push_back(kMTime);
    WriteNumber(h, p.size());
    h.insert(h.end(), p.begin(), p.end());
    p.clear();
    p.push_back(1);
    p.push_back(0);
    for (const Rec& rec : recs_) {
      // A Unix mode in the high half (flag 0x8000) is kept, so that an
      // update keeps the entries of other systems as they were.
      uint32_t a = rec.item.attrib & ((rec.item.attrib & 0x8000) ? 0xFFFFFFFFu : 0xFFFFu);
      arc::Put32(p, (a & ~uint32_t(arc::kAttrReparse)) | (rec.item.isDir ? uint32_t(arc::kAttrDirectory) : 0u));
    }
    h.push_back(kWinAttributes);
    WriteNumber(h, p.size());
    h.insert(h.end(), p.begin(), p.end());
    h.push_back(kEnd);
  }
  h.push_back(kEnd);
  // The header itself is packed with LZMA2 (names, times and attributes of
  // thousands of files shrink well) and described by a short encoded header.
  // With the header encrypted, it is always packed, then encrypted with the
  // folder's key and an IV of its own.
  std::vector<uint8_t> packed;
  const bool hide = crypt_ && crypt_->header;
  if (PackHeader(h, &packed, hide)) {
    uint64_t packPos = out_.Tell() - base_ - 32;
    uint64_t lzmaSize = packed.size();
    std::vector<uint8_t> aesProps;
    if (hide) {
      Crypt& c = *crypt_;
      uint8_t iv[kAesBlock];
      if (!arc::RandomBytes(iv, sizeof iv)) {
        *error = arc::Msg<arc::kMsgNoRandomBytes>();
        return arc::kErrUnsupported;
      }
      c.aes.Init(c.key, iv);
      aesProps = c.Props(iv);
      arc::WipeBytes(iv, sizeof iv);
      lzmaSize_ = 0;
      if (!WritePacked(packed.data(), packed.size()) || !EndPacked()) return arc::kErrWrite;
      packed.resize((lzmaSize + kAesBlock - 1) / kAesBlock * kAesBlock);
    } else if (!out_.Write(packed.data(), packed.size())) {
      return arc::kErrWrite;
    }
    std::vector<uint8_t> e;
    e.push_back(kEncodedHeader);
    e.push_back(kPackInfo);
    WriteNumber(e, packPos);
    WriteNumber(e, 1);
    e.push_back(kSize);
    WriteNumber(e, packed.size());
    e.push_back(kEnd);
    e.push_back(kUnPackInfo);
    WriteFolder(e, headerProps_, h.size(), aesProps, lzmaSize);
    e.push_back(kCRC);
    e.push_back(1);
    arc::Put32(e, Crc32(0, h.data(), h.size()));
    e.push_back(kEnd);
    e.push_back(kEnd);
    h.swap(e);
  }
  uint64_t headerPos = out_.Tell();
  if (!out_.Write(h.data(), h.size())) return arc::kErrWrite;
  uint64_t end = out_.Tell();
  std::vector<uint8_t> sh(kSignature, kSignature + 6);
  sh.push_back(0);
  sh.push_back(4);
  std::vector<uint8_t> tail;
  arc::Put64(tail, headerPos - base_ - 32);
  arc::Put64(tail, h.size());
  arc::Put32(tail, Crc32(0, h.data(), h.size()));
  arc::Put32(sh, Crc32(0, tail.data(), tail.size()));
  sh.insert(sh.end(), tail.begin(), tail.end());
  if (!out_.Seek(base_) || !out_.Write(sh.data(), sh.size()) || !out_.Seek(end)) return arc::kErrWrite;
  error->clear();
  return arc::kOk;
}

}  // namespace sz
