// Deflate (ZIP method 8, 7z method 040108): zlib's decoder (raw inflate),
// the compressors (raw deflate: libdeflate's, zlib's stored blocks at level
// 0) and the CRC-32 (libdeflate's, which on processors with PCLMULQDQ takes
// a third of zlib's time; zlib's table for ZIP's traditional encryption), so
// that no other file includes zlib.h or libdeflate.h.
#include "sevenz/deflate.h"

#include <libdeflate.h>
#include <zlib.h>

#include <cstring>

#include "common/messages.h"
#include "common/results.h"
#include "sevenz/archive.h"
#include "sevenz/coder.h"

namespace sz {

uint32_t Crc32(uint32_t crc, const void* data, size_t size) { return libdeflate_crc32(crc, data, size); }

const uint32_t* Crc32Table() {
  static const struct Table {
    Table() {
      const z_crc_t* z = get_crc_table();
      for (int i = 0; i < 256; i++) t[i] = uint32_t(z[i]);
    }
    uint32_t t[256];
  } table;
  return table.t;
}

uint32_t Crc32Combine(uint32_t first, uint32_t second, size_t secondSize) {
  return uint32_t(crc32_combine(first, second, z_off_t(secondSize)));
}

// ---- the compressor

// libdeflate's level for ZIP's (0 to 9: the writer takes 0 to 6 and 9). A
// file held whole is compressed on a read-ahead worker while the next files
// are read; at the default level one of up to 256 KiB takes libdeflate's
// level 10 (its first of optimal parsing: 2 to 3 % smaller than its 9 and
// four times as slow), a larger one 9, and a file too large to be held
// whole, compressed in pieces while the caller waits, 6 (on the corpus a
// third of zlib's 6's time and 0.7 % smaller). (On the benchmark corpus of 3,510 files, 10 for every file made
// the archive 0.8 % smaller than this at about a third more time; 9 for
// every file made it larger than 7-Zip's at its default level.)
static int WholeLevel(int zip, size_t size) {
  return zip >= 9 ? 12 : zip == 6 ? (size <= (256u << 10) ? 10 : 9) : zip;
}
static int PieceLevel(int zip) { return zip >= 9 ? 12 : zip; }

Deflater::~Deflater() {
  for (libdeflate_compressor* c : c_)
    if (c) libdeflate_free_compressor(c);
}

bool Deflater::Begin(int level, size_t size) {
  int l = WholeLevel(level, size);
  if (!c_[l]) c_[l] = libdeflate_alloc_compressor(l);
  now_ = c_[l];
  return now_ != nullptr;
}

size_t Deflater::Compress(const uint8_t* in, size_t size, uint8_t* out, size_t room) {
  return libdeflate_deflate_compress(now_, in, size, out, room);
}

// ---- the compressor of pieces on worker threads

// A piece's input (after the dictionary that primes it) and output.
struct PieceDeflater::Slot {
  std::vector<uint8_t> in;  // kWindow bytes for the dictionary, then the piece
  size_t dict = 0, size = 0;
  bool last = false, primed = false, done = false, ok = false;
  std::vector<uint8_t> out;
  size_t made = 0;
  uint32_t crc = 0;
};

// One thread's compressor: libdeflate's, or at level 0 zlib's.
struct PieceDeflater::Packer {
  explicit Packer(int level) {
    memset(&zs, 0, sizeof zs);
    if (level > 0) {
      c = libdeflate_alloc_compressor(PieceLevel(level));
      ok = c != nullptr;
    } else {
      ok = zlib = deflateInit2(&zs, 0, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) == Z_OK;
    }
  }
  ~Packer() {
    if (zlib) deflateEnd(&zs);
    if (c) libdeflate_free_compressor(c);
  }
  z_stream zs;
  libdeflate_compressor* c = nullptr;
  bool ok = false, zlib = false;
};

PieceDeflater::PieceDeflater(int level, int threads) : level_(level) {
  for (int i = 0; i < threads; i++) {
    try {
      threads_.emplace_back(&PieceDeflater::Work, this);
    } catch (...) {
      break;  // no thread to spare: fewer workers, or the caller alone
    }
  }
  // Two pieces a worker: one compressed while the other waits to be
  // written; the caller alone has one.
  size_t count = threads_.empty() ? 1 : 2 * threads_.size();
  try {
    slots_.reserve(count);
    for (size_t i = 0; i < count; i++) slots_.emplace_back(new Slot);
  } catch (...) {
    Stop();
    throw;
  }
}

PieceDeflater::~PieceDeflater() { Stop(); }

void PieceDeflater::Stop() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  work_.notify_all();
  for (std::thread& t : threads_) t.join();
  threads_.clear();
}

void PieceDeflater::Begin() {
  Piece p;
  while (Pending()) Take(&p);
  first_ = filled_;
}

uint8_t* PieceDeflater::Input() {
  Slot& s = *slots_[filled_ % slots_.size()];
  if (s.in.empty()) s.in.resize(kWindow + kPiece);
  if (!s.primed) {
    // The dictionary: the last kWindow bytes before this piece, which end
    // the previous slot's dictionary and piece (held in one run of bytes).
    s.dict = 0;
    if (filled_ > first_) {
      const Slot& p = *slots_[(filled_ - 1) % slots_.size()];
      size_t have = p.dict + p.size;
      s.dict = have < kWindow ? have : kWindow;
      memmove(s.in.data() + kWindow - s.dict, p.in.data() + kWindow + p.size - s.dict, s.dict);
    }
    s.primed = true;
  }
  return s.in.data() + kWindow;
}

bool PieceDeflater::Pack(Packer& packer, Slot& s) {
  if (!packer.ok) return false;
  const uint8_t* data = s.in.data() + kWindow;
  s.crc = Crc32(0, data, s.size);
  if (packer.c) {
    try {
      size_t bound = libdeflate_deflate_compress_bound(packer.c, kPiece) + 64;
      if (s.out.size() < bound) s.out.resize(bound);
    } catch (...) {
      return false;
    }
    // A last piece is a stream's end; an empty one is a final empty block
    // (a short one the compressor stores).
    if (s.last)
      s.made = libdeflate_deflate_compress(packer.c, data, s.size, s.out.data(), s.out.size());
    else
      s.made = libdeflate_deflate_compress_unfinished(packer.c, data, s.size, s.out.data(), s.out.size());
    return s.made > 0;
  }
  z_stream& zs = packer.zs;
  if (deflateReset(&zs) != Z_OK) return false;
  if (s.dict && deflateSetDictionary(&zs, data - s.dict, uInt(s.dict)) != Z_OK) return false;
  try {
    if (s.out.size() < deflateBound(&zs, uLong(s.size)) + 64) s.out.resize(deflateBound(&zs, uLong(kPiece)) + 64);
  } catch (...) {
    return false;
  }
  zs.next_in = const_cast<uint8_t*>(data);
  zs.avail_in = uInt(s.size);
  zs.next_out = s.out.data();
  zs.avail_out = uInt(s.out.size());
  int z = deflate(&zs, s.last ? Z_FINISH : Z_SYNC_FLUSH);
  // The buffer holds the bound with room for the flush: one call does it.
  if (s.last ? z != Z_STREAM_END : (z != Z_OK || zs.avail_in != 0 || zs.avail_out == 0)) return false;
  s.made = s.out.size() - zs.avail_out;
  return true;
}

bool PieceDeflater::Submit(size_t size, bool last) {
  Input();
  Slot& s = *slots_[filled_ % slots_.size()];
  s.size = size;
  s.last = last;
  s.done = false;
  if (threads_.empty()) {
    if (!own_) own_.reset(new Packer(level_));
    s.ok = Pack(*own_, s);
    s.done = true;
    filled_++;
    return s.ok;
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    filled_++;
  }
  work_.notify_one();
  return true;
}

bool PieceDeflater::Take(Piece* piece) {
  Slot& s = *slots_[taken_ % slots_.size()];
  {
    std::unique_lock<std::mutex> lock(mutex_);
    done_.wait(lock, [&] { return s.done; });
  }
  taken_++;
  s.primed = false;  // the slot takes a later piece
  *piece = {s.out.data(), s.made, s.size, s.crc};
  return s.ok;
}

void PieceDeflater::Work() {
  // No exception may leave a worker thread: a compressor that cannot be
  // made fails each piece it takes (out of memory for the caller).
  std::unique_ptr<Packer> packer;
  try {
    packer.reset(new Packer(level_));
  } catch (...) {
  }
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    work_.wait(lock, [this] { return stop_ || started_ < filled_; });
    if (stop_) return;
    Slot& s = *slots_[started_++ % slots_.size()];
    lock.unlock();
    bool ok = packer && Pack(*packer, s);
    lock.lock();
    s.ok = ok;
    s.done = true;
    done_.notify_all();
  }
}

// ---- the decoder

namespace {

class DeflateDecoder : public Source {
 public:
  DeflateDecoder(SourcePtr in, uint64_t outSize, std::vector<uint8_t>* kept)
      : feed_(std::move(in), kept), left_(outSize) {
    memset(&zs_, 0, sizeof zs_);
  }
  ~DeflateDecoder() override {
    if (inited_) inflateEnd(&zs_);
  }
  bool Init() { return inited_ = inflateInit2(&zs_, -15) == Z_OK; }

  bool Read(uint8_t* buf, size_t size, size_t* got, std::string* error) override {
    *got = 0;
    if (size > left_) size = size_t(left_);
    if (size == 0) {
      // With the recorded size reached, the stream must end there.
      if (!ended_ && left_ == 0 && !checked_) {
        checked_ = true;
        uint8_t extra;
        size_t k = 0;
        if (!Inflate(&extra, 1, &k, error)) return false;
        if (k) {
          *error = arc::Msg<arc::kMsgMoreThanRecorded>();
          return false;
        }
      }
      return true;
    }
    if (!Inflate(buf, size, got, error)) return false;
    left_ -= *got;
    return true;
  }

 private:
  bool Inflate(uint8_t* buf, size_t size, size_t* got, std::string* error) {
    zs_.next_out = buf;
    zs_.avail_out = uInt(size);
    while (zs_.avail_out == size && !ended_) {
      if (!feed_.Fill(error)) return false;
      zs_.next_in = const_cast<Bytef*>(feed_.p);
      zs_.avail_in = uInt(feed_.n);
      int zr = inflate(&zs_, Z_NO_FLUSH);
      feed_.Use(feed_.n - zs_.avail_in);
      if (zr == Z_STREAM_END) {
        ended_ = true;
      } else if (zr == Z_BUF_ERROR && feed_.ended) {
        break;  // the data end inside the stream; the caller sees what is missing
      } else if (zr != Z_OK && zr != Z_BUF_ERROR) {
        *error = zr == Z_MEM_ERROR ? arc::Msg<arc::kMsgOutOfMemory>() : arc::Msg<arc::kMsgDamagedCompressedData>();
        return false;
      }
    }
    *got = size - zs_.avail_out;
    return true;
  }

  Feed feed_;
  z_stream zs_;
  uint64_t left_;
  bool inited_ = false, ended_ = false, checked_ = false;
};

}  // namespace

int NewDeflateDecoder(SourcePtr in, uint64_t outSize, std::vector<uint8_t>* kept, SourcePtr* made, std::string* error) {
  std::unique_ptr<DeflateDecoder> d(new DeflateDecoder(std::move(in), outSize, kept));
  if (!d->Init()) {
    *error = arc::Msg<arc::kMsgOutOfMemory>();
    return arc::kErrMemory;
  }
  *made = std::move(d);
  return arc::kOk;
}

}  // namespace sz
