// The parts of a split archive as one stream: a read that reaches the end of
// one part goes on in the next.
#include "common/multistream.h"

namespace arc {

void MultiInStream::Add(std::unique_ptr<InFile> part) {
  starts_.push_back(size_);
  size_ += part->Size();
  parts_.push_back(std::move(part));
  placed_ = false;
}

bool MultiInStream::Seek(uint64_t pos) {
  if (pos > size_) return false;
  pos_ = pos;
  cur_ = 0;
  while (cur_ + 1 < parts_.size() && starts_[cur_ + 1] <= pos) cur_++;
  placed_ = false;
  return true;
}

bool MultiInStream::Read(void* buf, size_t size, size_t* got) {
  *got = 0;
  uint8_t* p = (uint8_t*)buf;
  while (size > 0 && pos_ < size_) {
    // Past the end of this part (an empty part, or a read that ended it).
    while (cur_ + 1 < parts_.size() && starts_[cur_ + 1] <= pos_) {
      cur_++;
      placed_ = false;
    }
    InFile& part = *parts_[cur_];
    if (!placed_) {
      if (!part.Seek(pos_ - starts_[cur_])) return false;
      placed_ = true;
    }
    uint64_t end = cur_ + 1 < parts_.size() ? starts_[cur_ + 1] : size_;
    size_t want = size_t(end - pos_ < size ? end - pos_ : size);
    size_t n = 0;
    if (!part.Read(p, want, &n)) return false;
    if (n == 0) return false;  // the part is shorter than it was
    p += n;
    size -= n;
    pos_ += n;
    *got += n;
  }
  return true;
}

}  // namespace arc
