// Deflate (ZIP method 8, 7z method 040108) through zlib: the decoder (raw
// inflate), the compressor (raw deflate) and zlib's CRC-32 (also its table,
// for ZIP's traditional encryption), so that no other file includes zlib.h.
#include "sevenz/deflate.h"

#include <zlib.h>

#include <cstring>

#include "common/messages.h"
#include "common/results.h"
#include "sevenz/archive.h"
#include "sevenz/coder.h"

namespace sz {

uint32_t Crc32(uint32_t crc, const void* data, size_t size) {
  const Bytef* p = (const Bytef*)data;
  while (size > 0) {
    uInt n = size > 0x40000000 ? 0x40000000 : uInt(size);
    crc = uint32_t(crc32(crc, p, n));
    p += n;
    size -= n;
  }
  return crc;
}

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

// ---- the compressor

struct Deflater::State {
  z_stream zs;
};

Deflater::Deflater() {}

Deflater::~Deflater() {
  if (state_) {
    deflateEnd(&state_->zs);
    delete state_;
  }
}

bool Deflater::Begin(int level) {
  if (state_ && level_ != level) {
    deflateEnd(&state_->zs);
    delete state_;
    state_ = nullptr;
  }
  if (!state_) {
    State* d = new State;
    memset(&d->zs, 0, sizeof d->zs);
    if (deflateInit2(&d->zs, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
      delete d;
      return false;
    }
    state_ = d;
    level_ = level;
  } else {
    deflateReset(&state_->zs);
  }
  return true;
}

void Deflater::Input(const uint8_t* in, size_t size) {
  state_->zs.next_in = const_cast<uint8_t*>(in);
  state_->zs.avail_in = uInt(size);
}

Deflater::Step Deflater::Run(uint8_t* out, size_t room, bool finish, size_t* made) {
  z_stream& zs = state_->zs;
  zs.next_out = out;
  zs.avail_out = uInt(room);
  int z = deflate(&zs, finish ? Z_FINISH : Z_NO_FLUSH);
  *made = room - zs.avail_out;
  return z == Z_STREAM_ERROR ? kFailed : z == Z_STREAM_END ? kEnded : kGoing;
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
