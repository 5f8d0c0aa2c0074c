// The parts of a split archive as one stream: a read that reaches the end of
// one part goes on in the next.
#include "common/multistream.h"

namespace arc {

bool MultiInStream::Add(const std::string& path) {
  std::unique_ptr<InFile> file = FsOpenRead(path);
  if (!file) return false;
  Part part;
  part.path = path;
  part.used = ++uses_;
  uint64_t size = file->Size();
  part.file = std::move(file);
  starts_.push_back(size_);
  size_ += size;
  parts_.push_back(std::move(part));
  CloseBeyond(kOpenParts);
  placed_ = false;
  return true;
}

size_t MultiInStream::OpenParts() const {
  size_t n = 0;
  for (const Part& p : parts_) n += p.file != nullptr;
  return n;
}

void MultiInStream::CloseBeyond(size_t keep) {
  for (;;) {
    size_t open = 0, oldest = parts_.size();
    for (size_t k = 0; k < parts_.size(); k++) {
      if (!parts_[k].file) continue;
      open++;
      if (oldest == parts_.size() || parts_[k].used < parts_[oldest].used) oldest = k;
    }
    if (open <= keep) return;
    parts_[oldest].file.reset();
  }
}

InFile* MultiInStream::Use(size_t k) {
  Part& part = parts_[k];
  part.used = ++uses_;
  if (!part.file) {
    CloseBeyond(kOpenParts - 1);
    part.file = FsOpenRead(part.path);
    // A part that changed its size since the set was found is no longer the
    // part that was measured.
    if (part.file && part.file->Size() != (k + 1 < parts_.size() ? starts_[k + 1] : size_) - starts_[k])
      part.file.reset();
  }
  return part.file.get();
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
    bool open = parts_[cur_].file != nullptr;
    InFile* part = Use(cur_);
    if (!part) return false;
    if (!open) placed_ = false;  // opened again: at its start
    if (!placed_) {
      if (!part->Seek(pos_ - starts_[cur_])) return false;
      placed_ = true;
    }
    uint64_t end = cur_ + 1 < parts_.size() ? starts_[cur_ + 1] : size_;
    size_t want = size_t(end - pos_ < size ? end - pos_ : size);
    size_t n = 0;
    if (!part->Read(p, want, &n)) return false;
    if (n == 0) return false;  // the part is shorter than it was
    p += n;
    size -= n;
    pos_ += n;
    *got += n;
  }
  return true;
}

}  // namespace arc
