// The 7zAES key store (runs under Wine): folders with the same salt derive
// their key once, also with other salts between; another password or
// another number of rounds derives again; the rounds one password may cost
// are bounded, with a message; a cancel during a derivation ends it, and no
// key is kept from it. Derivations are counted by the store itself.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/password.h"
#include "common/results.h"
#include "common/stream.h"
#include "sevenz/sevenzaes.h"

namespace {

// 7zAES properties with a 16-byte salt that starts with the byte s, and a
// zero IV; power is NumCyclesPower.
std::vector<uint8_t> Props(uint8_t s, unsigned power) {
  std::vector<uint8_t> p = {uint8_t(0xC0 | power), 0xF0};
  for (int i = 0; i < 16; i++) p.push_back(uint8_t(s + i));
  p.push_back(0);
  return p;
}

// Makes the decoder of one folder with the store, as the 7z reader does.
int Open(sz::SevenZAesKeys* keys, uint8_t salt, unsigned power, const std::u16string& password,
         std::string* error = nullptr) {
  static const uint8_t data[16] = {};
  std::vector<uint8_t> props = Props(salt, power);
  arc::MemInStream in(data, sizeof data);
  sz::SourcePtr made;
  std::string why;
  return sz::NewSevenZAesDecoder(sz::SourcePtr(new sz::RangeSource(in, 0, 16)), props.data(), props.size(), password,
                                 keys, 16, 16, &made, error ? error : &why);
}

TEST(SevenZAesKeys, DerivesEachKeyOnce) {
  struct Use {
    uint8_t salt;
    unsigned power;
    std::u16string password;
  };
  struct Row {
    const char* name;
    std::vector<Use> uses;
    uint64_t derivations;
  } rows[] = {
      {"two folders, one salt", {{1, 10, u"pw"}, {1, 10, u"pw"}}, 1},
      {"other salts between", {{1, 10, u"pw"}, {2, 10, u"pw"}, {1, 10, u"pw"}, {2, 10, u"pw"}}, 2},
      {"other rounds", {{1, 10, u"pw"}, {1, 11, u"pw"}, {1, 10, u"pw"}}, 2},
      {"another password", {{1, 10, u"one"}, {1, 10, u"two"}, {1, 10, u"one"}}, 3},
      {"more salts than kept",
       {{1, 8, u"p"}, {2, 8, u"p"}, {3, 8, u"p"}, {4, 8, u"p"}, {5, 8, u"p"}, {6, 8, u"p"}, {7, 8, u"p"},
        {8, 8, u"p"}, {9, 8, u"p"}, {1, 8, u"p"}, {9, 8, u"p"}},
       10},
      {"no hashing (power 63)", {{1, 63, u"pw"}, {1, 63, u"pw"}}, 1},
  };
  for (const Row& r : rows) {
    sz::SevenZAesKeys keys;
    for (const Use& u : r.uses) EXPECT_EQ(arc::kOk, Open(&keys, u.salt, u.power, u.password)) << r.name;
    EXPECT_EQ(r.derivations, keys.Derivations()) << r.name;
  }
}

TEST(SevenZAesKeys, FoundKeyIsTheDerivedOne) {
  sz::SevenZAesKeys cached, fresh;
  uint8_t a[32], b[32], c[32];
  std::vector<uint8_t> salt(16, 7);
  std::string error;
  ASSERT_EQ(arc::kOk, cached.Get(12, salt.data(), 16, u"pw", a, &error));
  ASSERT_EQ(arc::kOk, cached.Get(12, salt.data(), 16, u"pw", b, &error));
  ASSERT_EQ(arc::kOk, fresh.Get(12, salt.data(), 16, u"pw", c, &error));
  EXPECT_EQ(0, memcmp(a, b, 32));
  EXPECT_EQ(0, memcmp(a, c, 32));
  EXPECT_EQ(1u, cached.Derivations());
}

TEST(SevenZAesKeys, RoundsPerPasswordAreBounded) {
  sz::SevenZAesKeys keys(4 << 10);  // four keys of 2^10 rounds
  for (uint8_t s = 1; s <= 4; s++) EXPECT_EQ(arc::kOk, Open(&keys, s, 10, u"pw")) << int(s);
  EXPECT_EQ(arc::kOk, Open(&keys, 2, 10, u"pw"));  // found: costs nothing
  std::string error;
  EXPECT_EQ(arc::kErrUnsupported, Open(&keys, 5, 10, u"pw", &error));
  EXPECT_NE(std::string::npos, error.find("too many salts")) << error;
  EXPECT_EQ(4u, keys.Derivations());
  // Another password (the user typed a new one): a new budget.
  EXPECT_EQ(arc::kOk, Open(&keys, 5, 10, u"new"));
  // The real bound leaves room for sixteen keys of 2^24 rounds.
  EXPECT_EQ(uint64_t(16) << 24, sz::SevenZAesKeys::kMaxRounds);
}

class CancelOnCall : public arc::CancelPoll {
 public:
  explicit CancelOnCall(int n) : n_(n) {}
  bool Cancelled() override { return ++calls >= n_; }
  int calls = 0;

 private:
  int n_;
};

TEST(SevenZAesKeys, CancelStopsTheDerivation) {
  sz::SevenZAesKeys keys;
  CancelOnCall poll(2);
  {
    arc::CancelPollScope scope(&poll);
    std::string error;
    EXPECT_EQ(arc::kErrCancelled, Open(&keys, 1, 18, u"pw", &error));
    EXPECT_EQ("cancelled", error);
  }
  EXPECT_EQ(2, poll.calls);  // asked as it went, and it stopped at once
  EXPECT_EQ(0u, keys.Derivations());
  EXPECT_FALSE(arc::CommandCancelled());  // the scope is gone
  EXPECT_EQ(arc::kOk, Open(&keys, 1, 12, u"pw"));
  EXPECT_EQ(1u, keys.Derivations());
}

}  // namespace
