// ZIP: reader (zipread.cpp: central directory, Zip64, data descriptors, the
// methods of zipmethods.h, both encryptions) and writer (zipwrite.cpp: Deflate
// through deflate.h, Stored fallback, extended timestamps, CP932 names with
// the Info-ZIP Unicode Path field, UTF-8 names, Zip64).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "sevenz/archive.h"
#include "sevenz/deflate.h"
#include "sevenzip/zipcrypt.h"

namespace sz {

class ZipWriter;
struct ZipDecryption;

// Steps through the fields of an extra block: the field at *at (id, data,
// size), and *at moved past it; false at the end or at a field cut short.
bool NextExtraField(const uint8_t* p, size_t n, size_t* at, uint16_t* id, const uint8_t** data, size_t* size);

class ZipReader : public Reader {
 public:
  // Reads the central directory; a result of results.h.
  int Open(arc::InStream& in, std::string* error);
  int Extract(const std::vector<bool>& wanted, ItemSink& sink, arc::Job& job) override;
  int Unlock(const std::vector<bool>& wanted, std::string* reason) override;
  // How item i is encrypted, for the entries an update adds: 0 not, 1 the
  // traditional encryption, 2 WinZip AES with *strength 1, 2, 3 (also for
  // an encryption this writer does not make).
  int Cipher(size_t i, int* strength) const;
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
  int ReadEntry(size_t i, arc::OutStream* out, arc::Job& job, std::string* reason, ZipDecryption* crypt);
  // An encrypted entry: asks for the password until it passes the entry's
  // check (or the user gives up) and makes *crypt ready. A result of results.h.
  int UnlockEntry(size_t i, ZipDecryption* crypt, std::string* reason);
  bool DataStart(size_t i, uint64_t* pos, uint32_t* localExtraZip64);
  // False, with the reason, when the local header disagrees with the
  // central directory's entry on the method, the name, the CRC or the sizes.
  bool LocalAgrees(size_t i, std::string* reason);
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

// Compresses a whole file in memory as ZipWriter::Add would: for a file read
// ahead, on the thread that read it. One per thread.
class ZipPacker {
 public:
  explicit ZipPacker(int level);
  ~ZipPacker();
  // The entry's data in *made; returns its method (8 Deflate, 0 Stored when
  // Deflate does not shrink the file) or -1 when out of memory.
  int Pack(const uint8_t* data, size_t size, std::vector<uint8_t>* made, uint32_t* crc);

 private:
  int level_;
  Deflater deflater_;
};

class ZipWriter {
 public:
  explicit ZipWriter(arc::OutStream& out);
  ~ZipWriter();
  // A file's data as ZipPacker made it.
  struct Packed {
    const uint8_t* data;
    size_t size;
    int method;
    uint32_t crc;
    uint64_t original;
  };
  // Adds a folder (src and packed null), a file read from src, Deflate at
  // level (Stored when that does not shrink it), or a file packed ahead. A
  // result of results.h.
  int Add(const NewItem& item, arc::InStream* src, int level, arc::Job& job, std::string* error,
          const Packed* packed = nullptr);
  // Writes the central directory and the end records.
  bool Finish();

  // Encrypts the files added from now on (folders carry no data): the
  // traditional encryption, or WinZip AES (AE-2) of strength 1, 2, 3
  // (AES-128, -192, -256). password: the bytes the method takes (the ANSI
  // code page's for the traditional one, UTF-8 for AES); wiped when the
  // writer goes.
  enum Cipher { kPlain, kZipCrypto, kAes };
  void SetEncryption(Cipher cipher, int strength, const std::string& password);

  arc::OutStream& Out() { return out_; }
  std::vector<ZipReader::Entry> central;
  // The name of the last file's method as the reader gives it ("Deflate",
  // "AES-256 Stored", ...).
  std::string lastMethod;

 private:
  // Writes data of the entry being added, encrypted in place when it is.
  bool Put(uint8_t* data, size_t size);
  // Puts the cipher back to the start of the entry's data (the Stored
  // fallback writes the data again).
  void Restart();
  arc::OutStream& out_;
  Cipher cipher_ = kPlain;
  int strength_ = 3;
  std::string password_;
  bool encrypting_ = false;  // the entry being added
  ZipCrypto zipCrypto_;
  ZipAes zipAes_;
  uint8_t header_[16] = {};  // the plain traditional header, or the AES salt
  // One compressor and one pair of buffers for every entry.
  Deflater deflater_;
  std::vector<uint8_t> inBuf_, outBuf_;
};

}  // namespace sz
