// The two encryptions of ZIP entries that 7-zip32.dll decodes and writes: the
// traditional PKWARE encryption (APPNOTE 6.1) in zipcrypto.cpp, and WinZip's
// AES (AE-1, AE-2: method 99 with the extra field 0x9901) in zipaes.cpp.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "sevenz/crypto.h"

namespace sz {

// The traditional encryption: three keys stirred by the password and by
// every decoded byte; a 12-byte header in front of the data.
class ZipCrypto {
 public:
  enum : size_t { kHeaderSize = 12 };
  ~ZipCrypto();
  void Init(const std::string& password);
  // Decodes the header; true when its last byte equals check (the CRC's high
  // byte, or the high byte of the time when the sizes follow the data).
  bool CheckHeader(const uint8_t header[kHeaderSize], uint8_t check);
  void Decode(uint8_t* data, size_t size);
  void Encode(uint8_t* data, size_t size);

 private:
  void Update(uint8_t c);
  uint32_t k0_ = 0, k1_ = 0, k2_ = 0;
};

// WinZip AES: its extra field, then the salt and a 2-byte password verifier
// in front of the data, and 10 bytes of HMAC-SHA1 after it.
struct ZipAesInfo {
  int version = 0;      // 1: AE-1 (the CRC is kept), 2: AE-2 (no CRC)
  int strength = 0;     // 1, 2, 3: AES-128, -192, -256
  uint16_t method = 0;  // the method of the data under the encryption
};
// Reads the extra field 0x9901 of an extra block; false when it is missing or bad.
bool ParseZipAesExtra(const uint8_t* extra, size_t size, ZipAesInfo* info);

class ZipAes {
 public:
  enum : size_t { kVerifierSize = 2, kCodeSize = 10 };
  static size_t SaltSize(int strength) { return strength >= 1 && strength <= 3 ? size_t(4 + 4 * strength) : 0; }
  ~ZipAes();
  // Derives the keys from the password and the salt; false when the
  // verifier does not match (a wrong password).
  bool Init(const std::string& password, int strength, const uint8_t* salt, const uint8_t verifier[kVerifierSize]);
  // The writer's side: derives the keys and gives the verifier to store.
  void Start(const std::string& password, int strength, const uint8_t* salt, uint8_t verifier[kVerifierSize]);
  // Decodes data in place, adding it to the authentication code first.
  void Decode(uint8_t* data, size_t size);
  // Encodes data in place, then adds it to the authentication code.
  void Encode(uint8_t* data, size_t size);
  // The 10 bytes to store after the data.
  void Code(uint8_t code[kCodeSize]);
  // True when the 10 bytes after the data match the code of what was decoded.
  bool CheckCode(const uint8_t code[kCodeSize]);

 private:
  AesCtr ctr_;
  HmacSha1 mac_;
};

// One encrypted entry's decryption, made ready by ZipReader once the
// password passed its check.
struct ZipDecryption {
  bool aes = false;
  ZipAesInfo info;
  ZipCrypto traditional;
  ZipAes winzip;
  uint64_t headerSize = 0, trailerSize = 0;
};

}  // namespace sz
