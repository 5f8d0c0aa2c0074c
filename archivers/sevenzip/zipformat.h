// ZIP: reader (central directory, Zip64, data descriptors, Stored and Deflate)
// and writer (Deflate through zlib, Stored fallback, extended timestamps,
// CP932 names with the Info-ZIP Unicode Path field, UTF-8 names, Zip64).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "sevenzip/archive.h"

namespace sz {

class ZipWriter;

class ZipReader : public Reader {
 public:
  // Reads the central directory; a result of results.h.
  int Open(arc::InStream& in, std::string* error);
  int Extract(const std::vector<bool>& wanted, ItemSink& sink, arc::Job& job) override;
  // Copies item i unchanged (header, data, descriptor) to the writer's output.
  int CopyRaw(size_t i, ZipWriter& writer, std::string* error);

  struct Entry {
    uint16_t madeBy = 0, needed = 0, flags = 0, method = 0;
    uint32_t dosTime = 0, crc = 0, extAttr = 0;
    uint16_t intAttr = 0;
    uint64_t comp = 0, uncomp = 0, offset = 0;
    std::string rawName;
    std::vector<uint8_t> extra;  // central extra without the Zip64 field
  };

 private:
  int ReadEntry(size_t i, arc::OutStream* out, arc::Job& job, std::string* reason);
  bool DataStart(size_t i, uint64_t* pos, uint32_t* localExtraZip64);
  arc::InStream* in_ = nullptr;
  std::vector<Entry> z_;
  // Kept from entry to entry: large blocks are costly to get again under Wine.
  std::vector<uint8_t> inBuf_, outBuf_;
};

struct NewItem {
  std::string name;  // UTF-8, '/' separators, folders without the trailing '/'
  bool isDir = false;
  uint64_t size = 0;
  uint64_t mtime = 0;  // FILETIME
  uint32_t attrib = 0;
};

class ZipWriter {
 public:
  explicit ZipWriter(arc::OutStream& out) : out_(out) {}
  ~ZipWriter();
  // Adds a folder (src null) or a file read from src, Deflate at level
  // (Stored when that does not shrink it). A result of results.h.
  int Add(const NewItem& item, arc::InStream* src, int level, arc::Job& job, std::string* error);
  // Writes the central directory and the end records.
  bool Finish();

  arc::OutStream& Out() { return out_; }
  std::vector<ZipReader::Entry> central;

 private:
  arc::OutStream& out_;
  // One compressor and one pair of buffers for every entry.
  void* deflater_ = nullptr;
  int deflaterLevel_ = -1;
  std::vector<uint8_t> inBuf_, outBuf_;
};

}  // namespace sz
