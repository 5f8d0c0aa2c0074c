// Byte streams that the format code reads and writes: files (Win32 layer) and
// memory blocks, behind one small interface. Every call returns true on success.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace arc {

class InStream {
 public:
  virtual ~InStream() {}
  // Reads up to size bytes; *got is 0 only at the end of the stream.
  virtual bool Read(void* buf, size_t size, size_t* got) = 0;
  virtual bool Seek(uint64_t pos) = 0;
  virtual uint64_t Tell() = 0;
  virtual uint64_t Size() = 0;
};

class OutStream {
 public:
  virtual ~OutStream() {}
  virtual bool Write(const void* buf, size_t size) = 0;
  virtual bool Seek(uint64_t pos) = 0;
  virtual uint64_t Tell() = 0;
  // Cuts the stream at the current position.
  virtual bool Truncate() = 0;
};

// Reads exactly size bytes; false at a short read.
bool ReadFull(InStream& in, void* buf, size_t size);
// Reads size bytes at pos.
bool ReadAt(InStream& in, uint64_t pos, void* buf, size_t size);

// Reads a block in memory that outlives it, as any reading stream class
// (InStream, or the frame's InFile): the one in-memory reader of the tree.
template <class Base>
class MemReader : public Base {
 public:
  MemReader(const void* data, size_t size) : data_((const uint8_t*)data), size_(size) {}
  bool Read(void* buf, size_t size, size_t* got) override {
    size_t n = size_ - pos_ < size ? size_ - pos_ : size;
    if (n) memcpy(buf, data_ + pos_, n);
    pos_ += n;
    *got = n;
    return true;
  }
  bool Seek(uint64_t pos) override {
    if (pos > size_) return false;
    pos_ = size_t(pos);
    return true;
  }
  uint64_t Tell() override { return pos_; }
  uint64_t Size() override { return size_; }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
};

using MemInStream = MemReader<InStream>;

class MemOutStream : public OutStream {
 public:
  MemOutStream() {}
  // A stream that refuses to grow past limit bytes.
  explicit MemOutStream(size_t limit) : limit_(limit) {}
  bool Write(const void* buf, size_t size) override;
  bool Seek(uint64_t pos) override;
  uint64_t Tell() override { return pos_; }
  bool Truncate() override { data.resize(pos_); return true; }
  std::vector<uint8_t> data;

 private:
  size_t pos_ = 0;
  size_t limit_ = SIZE_MAX;
};

// Little-endian helpers for headers built in byte vectors.
inline void Put16(std::vector<uint8_t>& v, uint32_t x) { v.push_back(uint8_t(x)); v.push_back(uint8_t(x >> 8)); }
inline void Put32(std::vector<uint8_t>& v, uint32_t x) { Put16(v, x & 0xFFFF); Put16(v, x >> 16); }
inline void Put64(std::vector<uint8_t>& v, uint64_t x) { Put32(v, uint32_t(x)); Put32(v, uint32_t(x >> 32)); }
inline uint32_t Get16(const uint8_t* p) { return p[0] | (p[1] << 8); }
inline uint32_t Get32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24); }
inline uint64_t Get64(const uint8_t* p) { return Get32(p) | (uint64_t(Get32(p + 4)) << 32); }

}  // namespace arc
