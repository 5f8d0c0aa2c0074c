// ZIP: reader (zipread.cpp: central directory, Zip64, data descriptors, the
// methods of zipmethods.h, both encryptions) and writer (zipwrite.cpp: Deflate
// through deflate.h, Stored fallback, extended timestamps, CP932 names with
// the Info-ZIP Unicode Path field, UTF-8 names, Zip64).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "common/stream.h"
#include "sevenz/archive.h"
#include "sevenz/deflate.h"
#include "sevenzip/zipcrypt.h"

namespace sz {

class ZipWriter;
struct ZipDecryption;
struct ZipDirectory;

// Steps through the fields of an extra block: the field at *at (id, data,
// size), and *at moved past it; false at the end or at a field cut short.
bool NextExtraField(const uint8_t* p, size_t n, size_t* at, uint16_t* id, const uint8_t** data, size_t* size);

class ZipReader : public Reader {
 public:
  // Reads the central directory; a result of results.h. Without one (an
  // archive cut short), the local headers up to the cut, with damage set.
  ~ZipReader() override;
  int Open(arc::InStream& in, std::string* error);
  // What an entry with an empty name is called: the archive's name without
  // its extension.
  std::string defaultName;
  // True when the entries came from the local headers: the end was missing.
  bool Cut() const { return cut_; }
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
  // Reads encrypted item i into sink; a decoding that fails after the check
  // in front of the data passed is a wrong password (see zipread.cpp).
  int ReadEncrypted(size_t i, ItemSink& sink, arc::Job& job);
  // Whether the password at hand already failed on entry i's data (typed
  // again: the entry is damaged); FailedNow notes it and asks for another
  // (PasswordState::Wrong).
  bool FailedBefore(size_t i) const;
  int FailedNow(size_t i);
  bool DataStart(size_t i, uint64_t* pos, uint32_t* localExtraZip64);
  // False, with the reason, when the local header disagrees with the
  // central directory's entry on the method, the name, the CRC or the sizes.
  bool LocalAgrees(size_t i, std::string* reason);
  bool SameName(size_t i, const std::string& local, uint16_t flags, const uint8_t* extra, size_t extraLen);
  // Reads the directory an end record points to into items; false (with
  // damage) when it does not read whole or disagrees with the record.
  bool ParseCentral(arc::InStream& in, const ZipDirectory& dir);
  // The entries of the local headers from the start, up to a cut.
  bool WalkLocal(arc::InStream& in);
  void AddItem(const Entry& z, const uint8_t* extra, size_t extraLen, bool badDisk, bool dataBeyond);
  void NameEmptyEntries();
  arc::InStream* in_ = nullptr;
  bool cut_ = false;
  std::vector<Entry> z_;
  std::vector<std::string> names_;  // the central names in UTF-8, '/' separators
  // Kept from entry to entry: large blocks are costly to get again under Wine.
  std::vector<uint8_t> inBuf_, outBuf_;
  // An entry decoded whole before it is handed on (its file is written only
  // once its CRC holds).
  arc::MemOutStream whole_;
  size_t failedEntry_ = SIZE_MAX;
  std::u16string failedWith_;  // wiped when the reader goes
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
