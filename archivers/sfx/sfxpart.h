// Self-extracting programs: a PE program (the stub) followed by an archive.
// Finding the archive part after the program image, and reading it as if it
// were a file of its own. Plain C++ on the frame's streams, no windows.h.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/fsys.h"
#include "common/stream.h"
#include "lzh.h"

namespace arc {

struct Job;
enum class SfxKind { kNone, kLzh, kSevenZ };

// When in holds a PE program with data after its image (the end of the last
// section's raw data) and that data starts with an LZH header or the 7z
// signature: true, with where the archive starts and which kind it is.
bool SfxFindPart(InStream& in, uint64_t* offset, SfxKind* kind);

// The LZH archive of any tool's self-extracting program: the part after a PE
// image (SfxFindPart), else, for data that does not start with an LZH header,
// the first sound archive found after the program (LzhFindArchive). True with
// its offset (never 0). With a job, the search polls its cancel button: false
// with job->cancelled set when the user cancelled.
bool SfxFindLzhPart(InStream& in, uint64_t* offset, Job* job = nullptr);

// Walks the LZH headers that start at offset up to the end byte (or the end of
// the data): *length receives the bytes of the archive without the end byte,
// *hasEnd whether the end byte follows. False with *error when a header is
// damaged or points past the data.
bool SfxLzhLength(InStream& in, uint64_t offset, uint64_t* length, bool* hasEnd, std::string* error);

// Reads the LZH header at pos through buf: an LzhHeaderResult, or -1 when the
// stream cannot be read.
int SfxReadLzhHeader(InStream& in, uint64_t pos, std::vector<uint8_t>& buf, LzhEntry* entry, size_t* headerSize);

// A window [offset, offset + size) of another stream, seen from position 0.
class SubInFile : public InFile {
 public:
  SubInFile(std::unique_ptr<InFile> base, uint64_t offset, uint64_t size)
      : base_(std::move(base)), offset_(offset), size_(size) {}
  bool Read(void* buf, size_t size, size_t* got) override;
  bool Seek(uint64_t pos) override;
  uint64_t Tell() override { return pos_; }
  uint64_t Size() override { return size_; }

 private:
  std::unique_ptr<InFile> base_;
  uint64_t offset_, size_, pos_ = 0;
};

// Opens an archive for reading: for a self-extracting program (ours or another
// tool's, LZH or 7z) the archive part after the program, for any other file
// the file itself. Null when it cannot be opened, or (with a job) when the
// user cancelled the search for another tool's archive (job->cancelled).
std::unique_ptr<InFile> SfxOpenRead(const std::string& path, Job* job = nullptr);

}  // namespace arc
