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

// The keys made for one archive (a reader's, for its command), by password,
// salt and rounds: folders with the same salt, and the header, derive once,
// also when folders of other salts come between. Derivation is the dear part
// (2^24 rounds take about a second), so the rounds spent for one password
// are bounded: an archive of thousands of folders, each with its own salt,
// is refused rather than run for hours. A new password (the user typing
// another one) starts a new budget. The derivation asks
// arc::CommandCancelled as it goes. Keys are wiped when they go.
class SevenZAesKeys {
 public:
  // Rounds one password may cost: sixteen keys of 7-Zip's strongest
  // setting; 7-Zip itself writes one salt for a whole archive.
  static constexpr uint64_t kMaxRounds = uint64_t(16) << 24;
  explicit SevenZAesKeys(uint64_t maxRounds = kMaxRounds) : maxRounds_(maxRounds) {}
  ~SevenZAesKeys();
  SevenZAesKeys(const SevenZAesKeys&) = delete;
  SevenZAesKeys& operator=(const SevenZAesKeys&) = delete;
  // The key for power (NumCyclesPower), salt and password, made or found:
  // kOk, kErrCancelled, or kErrUnsupported with *error when the rounds
  // allowed are spent.
  int Get(unsigned power, const uint8_t* salt, size_t saltSize, const std::u16string& password, uint8_t key[32],
          std::string* error);
  // How many keys were derived (not found): what the cache saves.
  uint64_t Derivations() const { return derivations_; }

 private:
  enum { kKeys = 8 };  // kept at once; the one unused longest gives way
  struct Entry {
    bool valid = false;
    uint64_t used = 0;  // when last used, in calls of Get
    unsigned power = 0;
    uint8_t salt[16] = {};
    size_t saltSize = 0;
    uint8_t key[32] = {};
  };
  Entry entries_[kKeys];
  std::u16string password_;  // the password of the entries and of the budget
  uint64_t maxRounds_, rounds_ = 0, calls_ = 0, derivations_ = 0;
};

// The coder: packSize bytes of in (whole blocks), of which the first
// outSize decrypted bytes are its output. A result of results.h.
int NewSevenZAesDecoder(SourcePtr in, const uint8_t* props, size_t propsSize, const std::u16string& password,
                        SevenZAesKeys* keys, uint64_t packSize, uint64_t outSize, SourcePtr* made,
                        std::string* error);

}  // namespace sz
