// 7zAES (coder 06F10701): AES-256 in CBC mode with a key made from the
// password by SHA-256, 2^NumCyclesPower rounds. One coder of a folder: it
// reads the packed stream and gives the decrypted bytes to the next coder.
// No windows.h.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "common/stream.h"
#include "sevenz/coder.h"
#include "sevenz/crypto.h"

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

// The coder: packSize bytes of in (whole blocks), of which the first
// outSize decrypted bytes are its output. A result of results.h.
int NewSevenZAesDecoder(SourcePtr in, const uint8_t* props, size_t propsSize, const std::u16string& password,
                        SevenZAesKeys* keys, uint64_t packSize, uint64_t outSize, SourcePtr* made,
                        std::string* error);

}  // namespace sz
