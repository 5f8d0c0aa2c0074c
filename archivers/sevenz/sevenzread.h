// 7z reader: the methods of sevenzcoders.cpp's table (7zAES with a
// password), plain or encoded headers; the archive may start after a program
// stub (7z offsets count from the end of its own signature header). No
// windows.h: the self-extracting stub and the fuzz programs build it too.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "sevenz/archive.h"
#include "sevenz/sevenzaes.h"

namespace sz {

class SevenZReader : public Reader {
 public:
  // base: where the signature header starts (0, or after a stub).
  int Open(arc::InStream& in, uint64_t base, std::string* error);
  int Extract(const std::vector<bool>& wanted, ItemSink& sink, arc::Job& job) override;
  int Unlock(const std::vector<bool>& wanted, std::string* reason) override;
  // Some folder of the files has 7zAES.
  bool AnyEncrypted() const;
  // The header was encrypted (the names needed the password).
  bool headerEncrypted = false;

  struct Coder {
    std::vector<uint8_t> id;
    uint64_t numIn = 1, numOut = 1;
    std::vector<uint8_t> props;
  };
  struct Folder {
    std::vector<Coder> coders;
    std::vector<std::pair<uint64_t, uint64_t>> bindPairs;  // in index, out index
    std::vector<uint64_t> packedStreams;                   // in indices fed by pack streams
    std::vector<uint64_t> unpackSizes;                     // one per out stream
    bool hasCrc = false;
    uint32_t crc = 0;
    uint64_t packPos = 0;                                  // absolute file offset
    std::vector<uint64_t> packSizes;
    uint64_t numSubstreams = 1;
    int problem = 0;
    std::string method;
    size_t mainOut = 0;  // the out stream that is the folder's output (no bind pair consumes it)
    uint64_t UnpackSize() const;
  };
  // What a 7zAES coder needs: the password and the key made from it last.
  struct Decryption {
    const std::u16string& password;
    SevenZAesKeys* keys;
  };

 private:
  int ReadFolderData(size_t f, std::vector<uint8_t>* data, uint64_t limit, std::string* error);
  int ParseHeader(const std::vector<uint8_t>& h, std::string* error);
  // For a folder with 7zAES: a password that decodes it, asked for as often
  // as the user tries; a result of results.h.
  int UnlockFolder(size_t f, std::string* error);
  // *noise: the coders ran and gave damaged data or a wrong CRC, which is
  // what a wrong password gives.
  int DecodeFolder(size_t f, std::vector<uint8_t>* data, uint64_t limit, std::string* error, bool* noise = nullptr);
  int Probe(size_t f, std::string* error, bool* noise);
  bool Encrypted(size_t f) const;
  SevenZAesKeys keys_;
  arc::InStream* in_ = nullptr;
  uint64_t base_ = 0;
  std::vector<Folder> folders_;
  std::vector<int64_t> itemFolder_;   // -1: no data
  std::vector<uint64_t> itemOffset_;  // offset of the item's data inside its folder
};

}  // namespace sz
