// WinZip AES encryption of ZIP entries (AE-1 and AE-2): method 99, the
// actual method in the extra field 0x9901; keys from PBKDF2-HMAC-SHA1 with
// 1000 iterations over the salt: the AES key, the HMAC key, then the 2-byte
// password verifier; AES in counter mode; HMAC-SHA1 of the encrypted data,
// its first 10 bytes stored after it.
#include <cstring>

#include "common/password.h"
#include "common/stream.h"
#include "sevenzip/zipcrypt.h"
#include "sevenzip/zipformat.h"

namespace sz {

bool ParseZipAesExtra(const uint8_t* p, size_t n, ZipAesInfo* info) {
  const uint8_t* f;
  size_t size, at = 0;
  uint16_t id;
  while (NextExtraField(p, n, &at, &id, &f, &size)) {
    // Vendor version 2 bytes, vendor id "AE", strength 1 byte, method 2 bytes.
    if (id != 0x9901) continue;
    if (size < 7 || f[2] != 'A' || f[3] != 'E') return false;
    info->version = int(arc::Get16(f));
    info->strength = f[4];
    info->method = uint16_t(arc::Get16(f + 5));
    return (info->version == 1 || info->version == 2) && ZipAes::SaltSize(info->strength) != 0;
  }
  return false;
}

ZipAes::~ZipAes() {}

void ZipAes::Start(const std::string& password, int strength, const uint8_t* salt, uint8_t verifier[kVerifierSize]) {
  size_t keySize = size_t(8 + 8 * strength);
  uint8_t keys[2 * 32 + kVerifierSize];
  size_t total = 2 * keySize + kVerifierSize;
  Pbkdf2HmacSha1((const uint8_t*)password.data(), password.size(), salt, SaltSize(strength), 1000, keys, total);
  ctr_.Init(keys, keySize);
  mac_.Init(keys + keySize, keySize);
  verifier[0] = keys[2 * keySize];
  verifier[1] = keys[2 * keySize + 1];
  arc::WipeBytes(keys, sizeof keys);
}

bool ZipAes::Init(const std::string& password, int strength, const uint8_t* salt,
                  const uint8_t verifier[kVerifierSize]) {
  uint8_t made[kVerifierSize];
  Start(password, strength, salt, made);
  return made[0] == verifier[0] && made[1] == verifier[1];
}

void ZipAes::Decode(uint8_t* data, size_t size) {
  mac_.Update(data, size);
  ctr_.Code(data, size);
}

void ZipAes::Encode(uint8_t* data, size_t size) {
  ctr_.Code(data, size);
  mac_.Update(data, size);
}

void ZipAes::Code(uint8_t code[kCodeSize]) {
  uint8_t mac[kSha1Size];
  mac_.Final(mac);
  memcpy(code, mac, kCodeSize);
  arc::WipeBytes(mac, sizeof mac);
}

bool ZipAes::CheckCode(const uint8_t code[kCodeSize]) {
  uint8_t mac[kSha1Size];
  mac_.Final(mac);
  bool ok = memcmp(mac, code, kCodeSize) == 0;
  arc::WipeBytes(mac, sizeof mac);
  return ok;
}

}  // namespace sz
