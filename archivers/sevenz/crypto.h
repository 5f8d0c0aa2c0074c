// SHA-1, SHA-256, HMAC-SHA1, PBKDF2-HMAC-SHA1 and AES for the encrypted
// entries of ZIP and 7z: the one file that uses the LZMA SDK's AES and SHA
// code (public domain). Every state is wiped when it goes. No windows.h.
#pragma once
#include <cstddef>
#include <cstdint>

namespace sz {

enum : size_t { kSha1Size = 20, kSha256Size = 32, kAesBlock = 16 };

class Sha1 {
 public:
  Sha1();
  ~Sha1();
  void Init();
  void Update(const void* data, size_t size);
  void Final(uint8_t digest[kSha1Size]);

 private:
  alignas(16) uint8_t state_[160];
};

class Sha256 {
 public:
  Sha256();
  ~Sha256();
  void Init();
  void Update(const void* data, size_t size);
  void Final(uint8_t digest[kSha256Size]);

 private:
  alignas(16) uint8_t state_[160];
};

// HMAC (RFC 2104) over SHA-1.
class HmacSha1 {
 public:
  ~HmacSha1();
  void Init(const uint8_t* key, size_t keySize);
  void Update(const void* data, size_t size) { inner_.Update(data, size); }
  void Final(uint8_t mac[kSha1Size]);

 private:
  Sha1 inner_;
  uint8_t outerKey_[64] = {};
};

// PBKDF2 (RFC 2898) with HMAC-SHA1: size bytes of key material.
void Pbkdf2HmacSha1(const uint8_t* password, size_t passwordSize, const uint8_t* salt, size_t saltSize,
                    uint32_t iterations, uint8_t* out, size_t size);

// AES in counter mode as WinZip uses it: a little-endian block counter that
// starts at 1; any length, carried over from call to call.
class AesCtr {
 public:
  ~AesCtr();
  // keySize 16, 24 or 32.
  void Init(const uint8_t* key, size_t keySize);
  void Code(uint8_t* data, size_t size);

 private:
  alignas(16) uint32_t aes_[4 + 4 + 60] = {};  // counter, key mode, round keys
  alignas(16) uint8_t stream_[kAesBlock] = {};
  size_t used_ = kAesBlock;
};

// AES-256 decoding in CBC mode, whole blocks.
class AesCbcDecoder {
 public:
  ~AesCbcDecoder();
  void Init(const uint8_t key[32], const uint8_t iv[kAesBlock]);
  // data: 16-byte aligned, blocks * 16 bytes.
  void Decode(uint8_t* data, size_t blocks);

 private:
  alignas(16) uint32_t aes_[4 + 4 + 60] = {};  // IV, key mode, round keys
};

// AES-256 encoding in CBC mode, whole blocks (the 7zAES writer's).
class AesCbcEncoder {
 public:
  ~AesCbcEncoder();
  void Init(const uint8_t key[32], const uint8_t iv[kAesBlock]);
  // data: 16-byte aligned, blocks * 16 bytes.
  void Encode(uint8_t* data, size_t blocks);

 private:
  // The state aligned at run time: the writer's objects come from the heap,
  // whose blocks are 8-byte aligned in a 32-bit process.
  uint32_t* State() { return (uint32_t*)((uintptr_t(raw_) + 15) & ~uintptr_t(15)); }
  uint32_t raw_[4 + 4 + 60 + 4] = {};  // IV, key mode, round keys, room to align
};

}  // namespace sz
