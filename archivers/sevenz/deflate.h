// Deflate through zlib, which only deflate.cpp includes: the raw Deflate
// compressor of the ZIP writer and its read-ahead packers (here), the decoder
// of ZIP and 7z entries (coder.h's NewDeflateDecoder) and CRC-32 (archive.h's
// Crc32 and Crc32Table). No windows.h.
#pragma once
#include <cstddef>
#include <cstdint>

namespace sz {

// Raw Deflate (no zlib or gzip wrapper), one stream after another.
class Deflater {
 public:
  Deflater();
  ~Deflater();
  Deflater(const Deflater&) = delete;
  Deflater& operator=(const Deflater&) = delete;
  // Begins a stream at level (0 to 9). The compressor is kept from stream to
  // stream while the level stays the same; false when zlib has no memory.
  bool Begin(int level);
  // The next input: Run takes from it until it is used up.
  void Input(const uint8_t* in, size_t size);
  enum Step { kGoing, kEnded, kFailed };
  // Compresses into out (room bytes); *made: how many it wrote. finish: the
  // input given is the last. kEnded once the stream is complete.
  Step Run(uint8_t* out, size_t room, bool finish, size_t* made);

 private:
  struct State;  // zlib's stream, in deflate.cpp
  State* state_ = nullptr;
  int level_ = -1;
};

}  // namespace sz
