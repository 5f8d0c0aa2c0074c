// 7zAES (coder 06F10701): AES-256 in CBC mode with a key made from the
// password by SHA-256, 2^NumCyclesPower rounds. One coder of a folder: it
// reads the packed stream and gives the decrypted bytes to the next coder.
// No windows.h.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "common/stream.h"
#include "sevenzip/crypto.h"

namespace sz {

// The last key made, so that the folders of one archive (and its header)
// derive it once. Wiped when it goes.
struct SevenZAesKeys {
  ~SevenZAesKeys();
  bool valid = false;
  unsigned power = 0;
  uint8_t salt[16] = {};
  size_t saltSize = 0;
  std::u16string password;
  uint8_t key[32] = {};
};

class SevenZAesDecoder {
 public:
  ~SevenZAesDecoder();
  // props: the coder's properties; the packed bytes are [pos, pos + packSize)
  // of in, of which the first outSize decrypted bytes are the coder's output.
  // A result of results.h.
  int Init(const uint8_t* props, size_t propsSize, const std::u16string& password, SevenZAesKeys* keys,
           arc::InStream& in, uint64_t pos, uint64_t packSize, uint64_t outSize, std::string* error);
  // Up to size decrypted bytes; *got is 0 at the end. False when the packed
  // stream cannot be read.
  bool Read(uint8_t* buf, size_t size, size_t* got, std::string* error);

 private:
  enum : size_t { kBuffer = 32768 };
  AesCbcDecoder aes_;
  arc::InStream* in_ = nullptr;
  uint64_t pos_ = 0, packLeft_ = 0, outLeft_ = 0;
  std::unique_ptr<uint8_t[]> raw_;
  uint8_t* buf_ = nullptr;  // 16-byte aligned inside raw_
  size_t have_ = 0, at_ = 0;
};

}  // namespace sz
