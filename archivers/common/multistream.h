// Several files read in order as one stream: the parts of a split archive.
// No windows.h; the parts come through the frame's file-system interface.
#pragma once
#include <memory>
#include <vector>

#include "common/fsys.h"

namespace arc {

class MultiInStream : public InFile {
 public:
  // Appends a part; its size is taken now.
  void Add(std::unique_ptr<InFile> part);
  size_t Parts() const { return parts_.size(); }
  // Where each part starts in the stream.
  const std::vector<uint64_t>& Starts() const { return starts_; }
  bool Read(void* buf, size_t size, size_t* got) override;
  bool Seek(uint64_t pos) override;
  uint64_t Tell() override { return pos_; }
  uint64_t Size() override { return size_; }

 private:
  std::vector<std::unique_ptr<InFile>> parts_;
  std::vector<uint64_t> starts_;
  uint64_t size_ = 0, pos_ = 0;
  size_t cur_ = 0;       // the part that holds pos_
  bool placed_ = false;  // that part is positioned at pos_
};

}  // namespace arc
