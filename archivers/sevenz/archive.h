// What the ZIP and 7z readers share: the entries of an opened archive and the
// sink that an extraction or a test hands each entry's data to. No windows.h.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "common/frame.h"
#include "common/stream.h"

namespace sz {

struct Item {
  std::string name;  // UTF-8 as stored, '/' separators, not yet made safe
  bool isDir = false;
  bool isLink = false;  // a symbolic link or other reparse point: never created
  uint64_t size = 0;
  uint64_t packSize = 0;
  bool hasTime = false;
  uint64_t mtime = 0;  // FILETIME
  uint32_t attrib = 0;
  bool hasCrc = false;
  uint32_t crc = 0;
  std::string method;  // "Deflate", "Stored", "LZMA2:24", ...
  int problem = 0;     // nonzero: why the data cannot be read (results.h)
  std::string problemText;
};

class ItemSink {
 public:
  virtual ~ItemSink() {}
  // Where the data of item i goes; nullptr checks it without keeping it.
  virtual arc::OutStream* Begin(size_t i) = 0;
  // The end of item i: arc::kOk, or the failure and its reason.
  virtual void End(size_t i, int result, const std::string& reason) = 0;
  // Item i was begun and is given up without a word: what was written of it
  // goes (it is read again, with another password).
  virtual void Drop(size_t) {}
};

class Reader {
 public:
  virtual ~Reader() {}
  // Reads the wanted items (folders excepted; links are read like files, the
  // caller decides not to create them) in archive order,
  // checking sizes and CRCs. Returns kOk, kErrCancelled, or the first failure
  // that stops the whole archive (each item's own result goes to the sink).
  virtual int Extract(const std::vector<bool>& wanted, ItemSink& sink, arc::Job& job) = 0;
  // When some wanted item is encrypted: gets the password and checks it on
  // the first such item, before anything is written. kOk, kErrCancelled, or
  // kErrPassword (wrong with -p, or none to be had), with the reason.
  virtual int Unlock(const std::vector<bool>&, std::string*) { return arc::kOk; }
  std::vector<Item> items;
  // Damage of the archive as a whole that still lets its sound entries be
  // read (a directory that disagrees with its end record): the commands
  // report it and end with kErrDamaged.
  std::string damage;
  // A quirk of the archive that the reader got round (a comment that runs
  // past the end of the file): one line of the output, no failure.
  std::string warning;
  // The command's password for encrypted entries; null: they are refused.
  arc::PasswordState* password = nullptr;
};

// CRC-32 (zlib's, in deflate.cpp).
uint32_t Crc32(uint32_t crc, const void* data, size_t size);
// Its table of 256 entries, for a step of one byte.
const uint32_t* Crc32Table();

// Unix seconds and FILETIME.
const uint64_t kUnixEpochFileTime = 116444736000000000ull;
inline uint64_t UnixToFileTime(int64_t t) { return uint64_t(int64_t(kUnixEpochFileTime) + t * 10000000); }
inline int64_t FileTimeToUnix(uint64_t ft) { return (int64_t(ft) - int64_t(kUnixEpochFileTime)) / 10000000; }

}  // namespace sz
