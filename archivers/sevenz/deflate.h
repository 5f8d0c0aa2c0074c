// Deflate through zlib and libdeflate, which only deflate.cpp includes: the
// raw Deflate compressors of the ZIP writer and its read-ahead packers
// (here), the decoder of ZIP and 7z entries (coder.h's NewDeflateDecoder)
// and CRC-32 (archive.h's Crc32 and Crc32Table). No windows.h.
#pragma once
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

struct libdeflate_compressor;  // libdeflate.h, which only deflate.cpp includes

namespace sz {

// Raw Deflate (no zlib or gzip wrapper) of data held whole in memory,
// through libdeflate, which compresses smaller than zlib at the same speed.
class Deflater {
 public:
  Deflater() {}
  ~Deflater();
  Deflater(const Deflater&) = delete;
  Deflater& operator=(const Deflater&) = delete;
  // Makes the compressor for size bytes at ZIP's level (0 to 9), kept for
  // the next files; false when memory is short.
  bool Begin(int level, size_t size);
  // Compresses size bytes into out (room bytes): the bytes made, or 0 when
  // they do not fit in room.
  size_t Compress(const uint8_t* in, size_t size, uint8_t* out, size_t room);

 private:
  ::libdeflate_compressor* c_[13] = {};  // by libdeflate's level
  ::libdeflate_compressor* now_ = nullptr;
};

// The CRC-32 of two pieces one after the other, from the CRC of each and the
// second one's size.
uint32_t Crc32Combine(uint32_t first, uint32_t second, size_t secondSize);

// One raw Deflate stream made in pieces of kPiece bytes on worker threads:
// each piece is compressed on its own and ended with an empty Stored block
// that leaves the stream byte-aligned (zlib's sync flush) but for the last,
// which ends the stream. At level 0 zlib stores them, each primed with the
// 32 KiB before it; at the other levels libdeflate compresses them (it
// takes no dictionary: a match never reaches back across a cut, which costs
// little in pieces of 1 MiB and buys more than it costs). The pieces' output
// put together in order is one valid stream for every reader. The bytes made depend only on the level and the
// input, never on the number of threads; with no thread to be had, Submit
// compresses the piece itself.
class PieceDeflater {
 public:
  static const size_t kPiece = 1 << 20;
  static const size_t kWindow = 32 << 10;
  // threads: workers to start (fewer when the system refuses one).
  PieceDeflater(int level, int threads);
  ~PieceDeflater();  // stops the workers, whatever is still queued
  PieceDeflater(const PieceDeflater&) = delete;
  PieceDeflater& operator=(const PieceDeflater&) = delete;
  int Workers() const { return int(threads_.size()); }
  // Begins a new stream: the pieces still queued are dropped once done.
  void Begin();
  // True when a piece must be taken before the next can be submitted.
  bool Full() const { return filled_ - taken_ == slots_.size(); }
  // Where the next piece's input goes (kPiece bytes); only when not Full.
  uint8_t* Input();
  // The next piece, size bytes at Input(); last: it ends the stream (it may
  // be empty). Returns false when out of memory.
  bool Submit(size_t size, bool last);
  // Pieces submitted and not yet taken.
  size_t Pending() const { return size_t(filled_ - taken_); }
  struct Piece {
    uint8_t* data;  // the compressed bytes (the caller may change them in place)
    size_t size;
    size_t inSize;  // the input it was made from
    uint32_t crc;   // the CRC-32 of that input
  };
  // Waits for the oldest piece submitted; false when its compression failed
  // (out of memory). The data stay valid until the next Input.
  bool Take(Piece* piece);

 private:
  struct Slot;
  struct Packer;
  void Work();
  void Stop();
  static bool Pack(Packer& packer, Slot& slot);

  int level_;
  std::vector<std::unique_ptr<Slot>> slots_;
  std::vector<std::thread> threads_;
  std::unique_ptr<Packer> own_;  // the caller's packer when no worker started
  std::mutex mutex_;
  std::condition_variable work_, done_;
  uint64_t filled_ = 0, started_ = 0, taken_ = 0;
  uint64_t first_ = 0;  // the stream's first piece
  bool stop_ = false;
};

}  // namespace sz
