// The adapter over the LZMA SDK's Aes.c, Sha1.c and Sha256.c: HMAC and PBKDF2
// are built here on top of them.
#include "sevenz/crypto.h"

#include <cstring>

#include "common/password.h"

extern "C" {
#include "Aes.h"
#include "Sha1.h"
#include "Sha256.h"
}

namespace sz {

static_assert(sizeof(CSha1) <= 160 && sizeof(CSha256) <= 160, "room for the SDK's hash states");
static_assert(AES_NUM_IVMRK_WORDS <= 4 + 4 + 60, "room for the SDK's AES state");

// The SDK's AES tables are made once, and its AES and SHA code picks the
// processor's own instructions where there are any; commands of one library
// never overlap.
static void Ready() {
  static bool ready = false;
  if (!ready) {
    AesGenTables();
    Sha1Prepare();
    Sha256Prepare();
    ready = true;
  }
}

Sha1::Sha1() {
  Ready();
  Init();
}
Sha1::~Sha1() { arc::WipeBytes(state_, sizeof state_); }
void Sha1::Init() { Sha1_Init((CSha1*)state_); }
void Sha1::Update(const void* data, size_t size) { Sha1_Update((CSha1*)state_, (const Byte*)data, size); }
void Sha1::Final(uint8_t digest[kSha1Size]) { Sha1_Final((CSha1*)state_, digest); }

Sha256::Sha256() {
  Ready();
  Init();
}
Sha256::~Sha256() { arc::WipeBytes(state_, sizeof state_); }
void Sha256::Init() { Sha256_Init((CSha256*)state_); }
void Sha256::Update(const void* data, size_t size) { Sha256_Update((CSha256*)state_, (const Byte*)data, size); }
void Sha256::Final(uint8_t digest[kSha256Size]) { Sha256_Final((CSha256*)state_, digest); }

HmacSha1::~HmacSha1() { arc::WipeBytes(outerKey_, sizeof outerKey_); }

void HmacSha1::Init(const uint8_t* key, size_t keySize) {
  uint8_t k[64] = {};
  if (keySize > 64) {
    Sha1 h;
    h.Update(key, keySize);
    h.Final(k);
  } else {
    memcpy(k, key, keySize);
  }
  uint8_t inner[64];
  for (int i = 0; i < 64; i++) {
    inner[i] = uint8_t(k[i] ^ 0x36);
    outerKey_[i] = uint8_t(k[i] ^ 0x5C);
  }
  inner_.Init();
  inner_.Update(inner, 64);
  arc::WipeBytes(k, sizeof k);
  arc::WipeBytes(inner, sizeof inner);
}

void HmacSha1::Final(uint8_t mac[kSha1Size]) {
  uint8_t d[kSha1Size];
  inner_.Final(d);
  Sha1 outer;
  outer.Update(outerKey_, 64);
  outer.Update(d, sizeof d);
  outer.Final(mac);
  arc::WipeBytes(d, sizeof d);
}

void Pbkdf2HmacSha1(const uint8_t* password, size_t passwordSize, const uint8_t* salt, size_t saltSize,
                    uint32_t iterations, uint8_t* out, size_t size) {
  for (uint32_t block = 1; size > 0; block++) {
    uint8_t be[4] = {uint8_t(block >> 24), uint8_t(block >> 16), uint8_t(block >> 8), uint8_t(block)};
    uint8_t u[kSha1Size], t[kSha1Size];
    HmacSha1 h;
    h.Init(password, passwordSize);
    h.Update(salt, saltSize);
    h.Update(be, 4);
    h.Final(u);
    memcpy(t, u, sizeof t);
    for (uint32_t i = 1; i < iterations; i++) {
      h.Init(password, passwordSize);
      h.Update(u, sizeof u);
      h.Final(u);
      for (size_t k = 0; k < kSha1Size; k++) t[k] ^= u[k];
    }
    size_t n = size < kSha1Size ? size : kSha1Size;
    memcpy(out, t, n);
    out += n;
    size -= n;
    arc::WipeBytes(u, sizeof u);
    arc::WipeBytes(t, sizeof t);
  }
}

AesCtr::~AesCtr() {
  arc::WipeBytes(aes_, sizeof aes_);
  arc::WipeBytes(stream_, sizeof stream_);
}

void AesCtr::Init(const uint8_t* key, size_t keySize) {
  Ready();
  memset(aes_, 0, sizeof aes_);
  Aes_SetKey_Enc(aes_ + 4, key, unsigned(keySize));
  used_ = kAesBlock;
}

void AesCtr::Code(uint8_t* data, size_t size) {
  while (size > 0) {
    if (used_ == kAesBlock && size >= kAesBlock) {
      // Whole blocks: the SDK XORs the key stream into the data itself.
      size_t blocks = size / kAesBlock;
      AesCtr_Code(aes_, data, blocks);
      data += blocks * kAesBlock;
      size -= blocks * kAesBlock;
      continue;
    }
    if (used_ == kAesBlock) {
      // The SDK's counter mode steps the counter and XORs a block of key
      // stream into the data: over zeros it gives the key stream itself.
      memset(stream_, 0, sizeof stream_);
      AesCtr_Code(aes_, stream_, 1);
      used_ = 0;
    }
    size_t n = kAesBlock - used_ < size ? kAesBlock - used_ : size;
    for (size_t i = 0; i < n; i++) data[i] ^= stream_[used_ + i];
    used_ += n;
    data += n;
    size -= n;
  }
}

AesCbcDecoder::~AesCbcDecoder() { arc::WipeBytes(aes_, sizeof aes_); }

void AesCbcDecoder::Init(const uint8_t key[32], const uint8_t iv[kAesBlock]) {
  Ready();
  Aes_SetKey_Dec(aes_ + 4, key, 32);
  AesCbc_Init(aes_, iv);
}

void AesCbcDecoder::Decode(uint8_t* data, size_t blocks) {
  if (blocks) g_AesCbc_Decode(aes_, data, blocks);  // data is aligned: the processor's AES may serve
}

AesCbcEncoder::~AesCbcEncoder() { arc::WipeBytes(raw_, sizeof raw_); }

void AesCbcEncoder::Init(const uint8_t key[32], const uint8_t iv[kAesBlock]) {
  Ready();
  Aes_SetKey_Enc(State() + 4, key, 32);
  AesCbc_Init(State(), iv);
}

void AesCbcEncoder::Encode(uint8_t* data, size_t blocks) {
  if (blocks) g_AesCbc_Encode(State(), data, blocks);
}

}  // namespace sz
