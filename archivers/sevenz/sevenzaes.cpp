// 7zAES as 7-Zip writes it. Properties: byte 0 holds NumCyclesPower in its
// low 6 bits, bit 7 and bit 6 say that a salt and an IV follow; byte 1 adds
// to their sizes (high nibble: salt, low nibble: IV); then the salt and the
// IV (zero-padded to 16 bytes). Key: SHA-256 over 2^NumCyclesPower rounds of
// salt, password (UTF-16LE) and the round number (8 bytes, little-endian);
// power 0x3F means salt and password themselves, without hashing.
#include "sevenz/sevenzaes.h"

#include <algorithm>
#include <cstring>

#include "common/messages.h"
#include "common/password.h"
#include "common/results.h"

namespace sz {

// 7-Zip itself refuses more rounds than 2^24; the fuzz programs keep the
// cost of one input small (but for the native size tests, which read the
// writer's archives: SEVENZ_AES_ALL_ROUNDS).
#if defined(FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION) && !defined(SEVENZ_AES_ALL_ROUNDS)
static const unsigned kMaxCyclesPower = 10;
#else
static const unsigned kMaxCyclesPower = 24;
#endif

SevenZAesKeys::~SevenZAesKeys() {
  arc::WipeString(&password_);
  arc::WipeBytes(entries_, sizeof entries_);
}

// Rounds between two questions whether the user cancelled: about a
// millisecond of work.
static const uint64_t kRoundsPerPoll = 1 << 14;

// False when the user cancelled before the key was made.
static bool DeriveKey(unsigned power, const uint8_t* salt, size_t saltSize, const std::u16string& password,
                      uint8_t key[32]) {
  std::string pw;
  pw.reserve(password.size() * 2);
  for (char16_t c : password) {
    pw.push_back(char(c & 0xFF));
    pw.push_back(char(c >> 8));
  }
  bool done = true;
  if (power == 0x3F) {
    memset(key, 0, 32);
    size_t n = std::min<size_t>(saltSize, 32);
    memcpy(key, salt, n);
    memcpy(key + n, pw.data(), std::min(pw.size(), 32 - n));
  } else {
    Sha256 sha;
    uint8_t counter[8] = {};
    for (uint64_t round = 0; round < (uint64_t(1) << power); round++) {
      if (round % kRoundsPerPoll == kRoundsPerPoll - 1 && arc::CommandCancelled()) {
        done = false;
        break;
      }
      sha.Update(salt, saltSize);
      sha.Update(pw.data(), pw.size());
      sha.Update(counter, 8);
      for (int i = 0; i < 8 && ++counter[i] == 0; i++) {
      }
    }
    if (done) sha.Final(key);
    arc::WipeBytes(counter, sizeof counter);
  }
  arc::WipeString(&pw);
  return done;
}

int SevenZAesKeys::Get(unsigned power, const uint8_t* salt, size_t saltSize, const std::u16string& password,
                       uint8_t key[32], std::string* error) {
  calls_++;
  if (password != password_) {
    for (Entry& e : entries_) arc::WipeBytes(&e, sizeof e);
    for (Entry& e : entries_) e = Entry();
    arc::WipeString(&password_);
    password_.reserve(arc::kMaxPassword);  // never moved: no copy left behind
    password_.append(password);
    rounds_ = 0;
  }
  Entry* slot = &entries_[0];
  for (Entry& e : entries_) {
    if (e.valid && e.power == power && e.saltSize == saltSize && !memcmp(e.salt, salt, saltSize)) {
      e.used = calls_;
      memcpy(key, e.key, 32);
      return arc::kOk;
    }
    if (!e.valid || (slot->valid && e.used < slot->used)) slot = &e;
  }
  uint64_t cost = power == 0x3F ? 0 : uint64_t(1) << power;
  if (cost > maxRounds_ - rounds_) {
    *error = arc::Msg<arc::kMsg7zAesTooMuchWork>();
    return arc::kErrUnsupported;
  }
  rounds_ += cost;  // a cancelled derivation counts too: its key is never made
  slot->valid = false;
  if (!DeriveKey(power, salt, saltSize, password, slot->key)) {
    *error = arc::Msg<arc::kMsgCancelled>();
    return arc::kErrCancelled;
  }
  derivations_++;
  slot->power = power;
  slot->saltSize = saltSize;
  memcpy(slot->salt, salt, saltSize);
  slot->used = calls_;
  slot->valid = true;
  memcpy(key, slot->key, 32);
  return arc::kOk;
}

namespace {

class SevenZAesDecoder : public Source {
 public:
  ~SevenZAesDecoder() override {
    if (raw_) arc::WipeBytes(raw_.get(), kBuffer + kAesBlock);
  }
  int Init(SourcePtr in, const uint8_t* props, size_t propsSize, const std::u16string& password, SevenZAesKeys* keys,
           uint64_t packSize, uint64_t outSize, std::string* error);
  bool Read(uint8_t* buf, size_t size, size_t* got, std::string* error) override;

 private:
  enum : size_t { kBuffer = 32768 };
  AesCbcDecoder aes_;
  SourcePtr in_;
  uint64_t packLeft_ = 0, outLeft_ = 0;
  std::unique_ptr<uint8_t[]> raw_;
  uint8_t* buf_ = nullptr;  // 16-byte aligned inside raw_
  size_t have_ = 0, at_ = 0;
};

}  // namespace

int SevenZAesDecoder::Init(SourcePtr in, const uint8_t* props, size_t propsSize, const std::u16string& password,
                           SevenZAesKeys* keys, uint64_t packSize, uint64_t outSize, std::string* error) {
  if (propsSize < 1) {
    *error = arc::Msg<arc::kMsg7zAesNoProperties>();
    return arc::kErrDamaged;
  }
  unsigned b0 = props[0], power = b0 & 0x3F;
  size_t saltSize = 0, ivSize = 0;
  if (b0 & 0xC0) {
    if (propsSize < 2) {
      *error = arc::Msg<arc::kMsg7zAesShortProperties>();
      return arc::kErrDamaged;
    }
    saltSize = ((b0 >> 7) & 1) + (props[1] >> 4);
    ivSize = ((b0 >> 6) & 1) + (props[1] & 0x0F);
    if (propsSize != 2 + saltSize + ivSize) {
      *error = arc::Msg<arc::kMsg7zAesShortProperties>();
      return arc::kErrDamaged;
    }
  } else if (propsSize != 1) {
    *error = arc::Msg<arc::kMsgBadProperties>("7zAES");
    return arc::kErrDamaged;
  }
  if (power > kMaxCyclesPower && power != 0x3F) {
    *error = arc::Msg<arc::kMsg7zAesTooManyRounds>();
    return arc::kErrUnsupported;
  }
  // The packed stream is whole blocks and holds at least the coder's output.
  if (packSize % kAesBlock != 0 || outSize > packSize) {
    *error = arc::Msg<arc::kMsgAesDataShort>();
    return arc::kErrDamaged;
  }
  const uint8_t* salt = propsSize > 2 ? props + 2 : props;
  uint8_t iv[kAesBlock] = {};
  if (ivSize) memcpy(iv, props + 2 + saltSize, ivSize);
  uint8_t key[32];
  int r = keys->Get(power, salt, saltSize, password, key, error);
  if (r != arc::kOk) return r;
  aes_.Init(key, iv);
  arc::WipeBytes(key, sizeof key);
  in_ = std::move(in);
  packLeft_ = packSize;
  outLeft_ = outSize;
  raw_.reset(new uint8_t[kBuffer + kAesBlock]);
  buf_ = raw_.get() + (kAesBlock - uintptr_t(raw_.get()) % kAesBlock) % kAesBlock;
  have_ = at_ = 0;
  return arc::kOk;
}

bool SevenZAesDecoder::Read(uint8_t* buf, size_t size, size_t* got, std::string* error) {
  *got = 0;
  if (at_ == have_) {
    if (outLeft_ == 0) return true;
    size_t n = size_t(std::min<uint64_t>(packLeft_, kBuffer));
    if (n == 0) {
      *error = arc::Msg<arc::kMsgTruncatedData>();
      return false;
    }
    if (!ReadExact(*in_, buf_, n, error)) return false;
    packLeft_ -= n;
    aes_.Decode(buf_, n / kAesBlock);
    have_ = size_t(std::min<uint64_t>(n, outLeft_));
    outLeft_ -= have_;
    at_ = 0;
  }
  size_t n = std::min(size, have_ - at_);
  memcpy(buf, buf_ + at_, n);
  at_ += n;
  *got = n;
  return true;
}


int NewSevenZAesDecoder(SourcePtr in, const uint8_t* props, size_t propsSize, const std::u16string& password,
                        SevenZAesKeys* keys, uint64_t packSize, uint64_t outSize, SourcePtr* made,
                        std::string* error) {
  std::unique_ptr<SevenZAesDecoder> d(new SevenZAesDecoder);
  int r = d->Init(std::move(in), props, propsSize, password, keys, packSize, outSize, error);
  if (r == arc::kOk) made->reset(d.release());
  return r;
}

}  // namespace sz
