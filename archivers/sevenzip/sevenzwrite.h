// 7z writer: one solid LZMA2 folder, LZMA2-packed header, names in UTF-16LE,
// times, attributes, CRCs, empty files and folders; with a password, 7zAES
// after LZMA2 on the folder and, when asked, on the header too.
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
  // Before Begin: encrypts the folder with 7zAES (AES-256-CBC, the key made
  // by 2^19 rounds of SHA-256 over a fresh random salt and the password's
  // UTF-16LE, a fresh random IV), and with header the header as well (the
  // names then need the password to be listed). The password is wiped when
  // the writer goes.
  void SetEncryption(const std::u16string& password, bool header);
  // preset 5 (default) or 7 (strong); sizeHint is the expected input total.
  // With worker threads to spare (FsWorkerThreads) and an input of more than
  // one block, the input is cut into blocks compressed on the workers, each
  // starting with a dictionary reset, inside the one LZMA2 stream.
  int Begin(int preset, uint64_t sizeHint, std::string* error);
  // Called about every 50 ms while the writer waits for its workers (the
  // caller's progress window is pumped there); false cancels: the call
  // waiting returns kErrCancelled.
  void SetPoll(bool (*poll)(void* context), void* context) { poll_ = poll, pollContext_ = context; }
  // Of the bytes given to Write, those not yet encoded: in blocks, what waits
  // for a worker or is still being encoded there (the block being filled
  // too); on one stream 0, since it is encoded on the caller's thread as it
  // comes. Asked on the caller's thread, between calls of Write.
  uint64_t Behind() const;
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
  struct Blocks;   // the workers of the block mode, in sevenzwrite.cpp
  // Block mode: each block goes to a worker when the caller starts to fill
  // it; CutBlock fixes where the one being filled ends (last: the input
  // ended) and starts the next with what came after; CloseBlock ends the
  // input; DrainBlocks writes the blocks done, in order (all of them with all
  // set).
  int CloseBlock();
  int CutBlock(bool last);
  int ClaimBlock(bool* claimed);
  int WriteBlocks(const uint8_t* data, size_t size);
  int DrainBlocks(bool all, bool oneAtLeast);
  // Runs the encoder over its input (finish: to the end of the stream) and
  // writes what it gives.
  int Pump(bool finish);
  int Feed();
  bool PackHeader(const std::vector<uint8_t>& h, std::vector<uint8_t>* packed, bool always);
  // The packed stream's bytes, through AES when the folder is encrypted.
  bool WritePacked(const uint8_t* data, size_t size);
  // Ends the encrypted stream: the last block padded with zeros.
  bool EndPacked();
  // The coders of a folder: LZMA2 with props, behind 7zAES with aesProps
  // when that is not empty.
  static void WriteFolder(std::vector<uint8_t>& h, const std::vector<uint8_t>& props, uint64_t unpackSize,
                          const std::vector<uint8_t>& aesProps, uint64_t lzmaSize);
  struct Crypt;  // the key and the AES state, in sevenzwrite.cpp
  arc::OutStream& out_;
  std::unique_ptr<Crypt> crypt_;
  uint64_t lzmaSize_ = 0;  // LZMA2's output, before encryption
  std::unique_ptr<Encoder> enc_;
  std::unique_ptr<Blocks> blocks_;  // null: one stream on the caller's thread
  bool (*poll_)(void*) = nullptr;
  void* pollContext_ = nullptr;
  std::vector<Rec> recs_;
  std::vector<uint8_t> props_, headerProps_, props7zAes_, buf_, stage_;
  size_t staged_ = 0;
  uint64_t base_ = 0, unpackTotal_ = 0;
};

}  // namespace sz
