// What the archive fuzz programs share: a job without a window, an input file
// over the fuzzer's bytes, and a sink that checks entries without keeping them.
#pragma once
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "common/frame.h"
#include "common/fsys.h"
#include "common/stream.h"

namespace fuzz {

class QuietProgress : public arc::Progress {
 public:
  void SetItem(const std::string&) override {}
  bool Update(uint64_t, uint64_t) override { return true; }
};

// Salts and encryption headers of the writers: the same bytes on every run,
// so that a fuzz input repeats exactly (never for the libraries themselves,
// which take the system's random source).
inline bool RepeatableRandom(void* buf, size_t size) {
  for (size_t i = 0; i < size; i++) ((uint8_t*)buf)[i] = uint8_t(i * 151 + 7);
  return true;
}

struct QuietJob {
  QuietProgress progress;
  arc::Job job;
  QuietJob() {
    job.progress = &progress;
    arc::SetRandomSource(RepeatableRandom);
  }
};

// The fuzzer's bytes as a file of the frame.
using BytesFile = arc::MemReader<arc::InFile>;

// Discards written bytes, counting them; refuses more than a limit, as a full
// disk would, so that a small input that inflates hugely ends quickly.
class CountingOut : public arc::OutStream {
 public:
  explicit CountingOut(uint64_t limit) : limit_(limit) {}
  bool Write(const void*, size_t size) override {
    if (pos_ + size > limit_) return false;
    pos_ += size;
    if (pos_ > end_) end_ = pos_;
    return true;
  }
  bool Seek(uint64_t pos) override {
    pos_ = pos;
    return true;
  }
  uint64_t Tell() override { return pos_; }
  bool Truncate() override {
    end_ = pos_;
    return true;
  }
  uint64_t end_ = 0;

 private:
  uint64_t limit_;
  uint64_t pos_ = 0;
};

// Where a bad result must stay inside the table of result values.
inline void CheckResult(int r) {
  if (r < arc::kOk || r > arc::kErrPassword) abort();
}

// Aborts when a part of a relative path (separated by backslashes) would
// leave its folder: a part of only dots and blanks, or one that holds ':'.
inline void RequireSafeParts(const std::string& rest) {
  size_t start = 0;
  while (start <= rest.size()) {
    size_t end = rest.find('\\', start);
    if (end == std::string::npos) end = rest.size();
    std::string part = rest.substr(start, end - start);
    if (part.find_first_not_of(". ") == std::string::npos || part.find(':') != std::string::npos) abort();
    start = end + 1;
  }
}

}  // namespace fuzz
