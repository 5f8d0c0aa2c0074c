// Memory streams and the read helpers shared by the format readers.
#include "common/stream.h"

#include <cstring>

namespace arc {

bool ReadFull(InStream& in, void* buf, size_t size) {
  uint8_t* p = (uint8_t*)buf;
  while (size > 0) {
    size_t got = 0;
    // A read of 0 bytes means the end of the stream; without this test the loop would never
    // finish.
    if (!in.Read(p, size, &got) || got == 0) return false;
    p += got;
    size -= got;
  }
  return true;
}

bool ReadAt(InStream& in, uint64_t pos, void* buf, size_t size) {
  return in.Seek(pos) && ReadFull(in, buf, size);
}

bool MemOutStream::Write(const void* buf, size_t size) {
  // Compares with the room left, because pos_ + size could wrap round for a huge size.
  if (size > limit_ - pos_) return false;
  if (pos_ + size > data.size()) data.resize(pos_ + size);
  if (size) memcpy(data.data() + pos_, buf, size);
  pos_ += size;
  return true;
}

bool MemOutStream::Seek(uint64_t pos) {
  // The end itself is allowed, so that writing can go on from there.
  if (pos > data.size()) return false;
  pos_ = size_t(pos);
  return true;
}

}  // namespace arc
