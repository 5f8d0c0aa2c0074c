// The traditional PKWARE encryption of ZIP entries (APPNOTE 6.1): keys
// initialised to 0x12345678, 0x23456789, 0x34567890 and updated with each
// byte of the password, then with each decrypted byte.
#include "common/password.h"
#include "sevenz/archive.h"
#include "sevenzip/zipcrypt.h"

namespace sz {

ZipCrypto::~ZipCrypto() {
  arc::WipeBytes(&k0_, sizeof k0_);
  arc::WipeBytes(&k1_, sizeof k1_);
  arc::WipeBytes(&k2_, sizeof k2_);
}

// update_keys: key0 = crc32(key0, c), key1 = (key1 + (key0 & 0xff)) * 134775813 + 1,
// key2 = crc32(key2, key1 >> 24), where crc32 is one step of the CRC table.
void ZipCrypto::Update(uint8_t c) {
  const uint32_t* t = Crc32Table();
  k0_ = uint32_t(t[(k0_ ^ c) & 0xFF] ^ (k0_ >> 8));
  k1_ = (k1_ + (k0_ & 0xFF)) * 134775813u + 1;
  k2_ = uint32_t(t[(k2_ ^ (k1_ >> 24)) & 0xFF] ^ (k2_ >> 8));
}

void ZipCrypto::Init(const std::string& password) {
  k0_ = 0x12345678u;
  k1_ = 0x23456789u;
  k2_ = 0x34567890u;
  for (char c : password) Update(uint8_t(c));
}

// decrypt_byte: temp = key2 | 2; the key byte is ((temp * (temp ^ 1)) >> 8) & 0xff.
void ZipCrypto::Decode(uint8_t* data, size_t size) {
  for (size_t i = 0; i < size; i++) {
    uint32_t temp = (k2_ | 2) & 0xFFFF;
    uint8_t c = uint8_t(data[i] ^ uint8_t((temp * (temp ^ 1)) >> 8));
    Update(c);
    data[i] = c;
  }
}

void ZipCrypto::Encode(uint8_t* data, size_t size) {
  for (size_t i = 0; i < size; i++) {
    uint32_t temp = (k2_ | 2) & 0xFFFF;
    uint8_t c = data[i];
    data[i] = uint8_t(c ^ uint8_t((temp * (temp ^ 1)) >> 8));
    Update(c);
  }
}

bool ZipCrypto::CheckHeader(const uint8_t header[kHeaderSize], uint8_t check) {
  uint8_t h[kHeaderSize];
  for (size_t i = 0; i < kHeaderSize; i++) h[i] = header[i];
  Decode(h, kHeaderSize);
  bool ok = h[kHeaderSize - 1] == check;
  arc::WipeBytes(h, sizeof h);
  return ok;
}

}  // namespace sz
