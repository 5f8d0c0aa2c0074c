// Several files read in order as one stream: the parts of a split archive.
// No windows.h; the parts come through the frame's file-system interface.
// A part is opened when a read reaches it, and only a few stay open at once
// (the ones used last), so that a set of thousands of parts holds neither
// thousands of handles nor their buffers.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "common/fsys.h"

namespace arc {

class MultiInStream : public InFile {
 public:
  // Parts kept open at once.
  enum : size_t { kOpenParts = 4 };
  // Appends a part by its name: it is opened now for its size, and later
  // again when it is read. False when it cannot be opened.
  bool Add(const std::string& path);
  size_t Parts() const { return parts_.size(); }
  // Parts open now (at most kOpenParts).
  size_t OpenParts() const;
  // Where each part starts in the stream.
  const std::vector<uint64_t>& Starts() const { return starts_; }
  bool Read(void* buf, size_t size, size_t* got) override;
  bool Seek(uint64_t pos) override;
  uint64_t Tell() override { return pos_; }
  uint64_t Size() override { return size_; }

 private:
  struct Part {
    std::string path;
    std::unique_ptr<InFile> file;  // null while closed
    uint64_t used = 0;             // when last read, in calls of Use
  };
  // Part k, opened (closing the one used longest ago when too many are
  // open); null when it cannot be opened again.
  InFile* Use(size_t k);
  void CloseBeyond(size_t keep);

  std::vector<Part> parts_;
  std::vector<uint64_t> starts_;
  uint64_t size_ = 0, pos_ = 0, uses_ = 0;
  size_t cur_ = 0;       // the part that holds pos_
  bool placed_ = false;  // that part is positioned at pos_
};

}  // namespace arc
