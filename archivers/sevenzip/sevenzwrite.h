// 7z writer: one solid LZMA2 folder, LZMA2-packed header, names in UTF-16LE,
// times, attributes, CRCs, empty files and folders.
//
// The writer starts at the output's current position, so a program stub may
// be written in front of it (a self-extracting archive): 7z offsets count from
// the end of the archive's own signature header.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/stream.h"
#include "sevenzip/zipformat.h"

namespace sz {

class SevenZWriter {
 public:
  explicit SevenZWriter(arc::OutStream& out);
  ~SevenZWriter();
  // preset 5 (default) or 7 (strong); sizeHint is the expected input total.
  int Begin(int preset, uint64_t sizeHint, std::string* error);
  void AddEmpty(const NewItem& item);  // a folder or an empty file
  int BeginFile(const NewItem& item);
  int Write(const void* data, size_t size);
  int EndFile();  // a file that got no data is stored as an empty file
  // Ends the packed stream and writes the header and the signature header.
  int Finish(std::string* error);

 private:
  struct Rec {
    NewItem item;
    bool hasStream = false;
    uint64_t size = 0;
    uint32_t crc = 0;
  };
  struct Encoder;  // liblzma's stream, in sevenzwrite.cpp
  // Runs the encoder over its input (finish: to the end of the stream) and
  // writes what it gives.
  int Pump(bool finish);
  int Feed();
  bool PackHeader(const std::vector<uint8_t>& h, std::vector<uint8_t>* packed);
  arc::OutStream& out_;
  std::unique_ptr<Encoder> enc_;
  std::vector<Rec> recs_;
  std::vector<uint8_t> props_, headerProps_, buf_, stage_;
  size_t staged_ = 0;
  uint64_t base_ = 0, unpackTotal_ = 0;
};

}  // namespace sz
