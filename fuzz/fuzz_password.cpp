// The password checks and decryptions on data from outside, with a password
// from the input: the traditional ZIP encryption (check byte, then the data),
// WinZip AES (salt and verifier, the data, the authentication code) and the
// 7zAES coder (properties, then the packed stream). Each reads only what is
// there and ends; the 7zAES key rounds are kept few in the fuzz build.
//   byte 0: which (0 ZIP traditional, 1 WinZip AES, 2 7zAES)
//   byte 1: password length, then the password, then the data.
#include <cstring>
#include <string>
#include <vector>

#include "common/results.h"
#include "common/stream.h"
#include "sevenz/sevenzaes.h"
#include "sevenzip/zipcrypt.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  int which = data[0] % 3;
  size_t pwSize = std::min<size_t>(data[1], size - 2);
  std::string password((const char*)data + 2, pwSize);
  const uint8_t* p = data + 2 + pwSize;
  size_t n = size - 2 - pwSize;
  std::vector<uint8_t> buf(p, p + n);
  if (which == 0) {
    if (n < 1 + sz::ZipCrypto::kHeaderSize) return 0;
    sz::ZipCrypto zc;
    zc.Init(password);
    if (zc.CheckHeader(buf.data() + 1, buf[0]))
      zc.Decode(buf.data() + 1 + sz::ZipCrypto::kHeaderSize, n - 1 - sz::ZipCrypto::kHeaderSize);
  } else if (which == 1) {
    if (n < 1) return 0;
    int strength = buf[0] % 4;
    size_t salt = sz::ZipAes::SaltSize(strength);
    if (salt == 0 || n < 1 + salt + sz::ZipAes::kVerifierSize + sz::ZipAes::kCodeSize) return 0;
    sz::ZipAes aes;
    if (aes.Init(password, strength, buf.data() + 1, buf.data() + 1 + salt)) {
      size_t at = 1 + salt + sz::ZipAes::kVerifierSize, body = n - at - sz::ZipAes::kCodeSize;
      aes.Decode(buf.data() + at, body);
      aes.CheckCode(buf.data() + at + body);
    }
  } else {
    if (n < 3) return 0;
    size_t propsSize = std::min<size_t>(buf[0] % 24, n - 3);
    uint64_t outSize = arc::Get16(buf.data() + 1 + propsSize) * 16ull;
    std::u16string pw(password.begin(), password.end());
    size_t at = 3 + propsSize;
    arc::MemInStream in(buf.data() + at, n - at);
    sz::SevenZAesKeys keys;
    sz::SourcePtr dec;
    std::string error;
    uint64_t pack = (n - at) & ~size_t(15);
    if (sz::NewSevenZAesDecoder(sz::SourcePtr(new sz::RangeSource(in, 0, pack)), buf.data() + 1, propsSize, pw, &keys,
                                pack, outSize, &dec, &error) == arc::kOk) {
      uint8_t out[4096];
      size_t got = 0, total = 0;
      while (dec->Read(out, sizeof out, &got, &error) && got > 0) total += got;
      if (total > outSize) abort();
    }
  }
  return 0;
}
