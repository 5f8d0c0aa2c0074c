// The 7z method table: every row's id gives its name back, finds its row and
// reaches its coder (or is refused where the build only names it), and the
// self-extracting stub's build (the same test with SEVENZ_STUB_CODERS)
// decodes exactly the rows marked for it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/messages.h"
#include "common/results.h"
#include "common/stream.h"
#include "sevenz/sevenzcoders.h"

namespace {

// The id's bytes as a coder record holds them: big-endian, no leading zeros.
std::vector<uint8_t> IdBytes(uint32_t id) {
  std::vector<uint8_t> b;
  do {
    b.insert(b.begin(), uint8_t(id));
    id >>= 8;
  } while (id);
  return b;
}

// Makes the row's coder from n empty inputs.
int Make(const sz::SevenZMethod& m, size_t n, std::string* error) {
  static const std::vector<uint8_t> kNoProps;
  static arc::MemInStream empty(nullptr, 0);
  sz::SevenZCoderArgs a;
  a.id = m.id;
  a.props = &kNoProps;
  for (size_t i = 0; i < n; i++) {
    a.in.emplace_back(new sz::RangeSource(empty, 0, 0));
    a.inSizes.push_back(0);
  }
  sz::SourcePtr made;
  return sz::NewSevenZCoder(a, &made, error);
}

#ifdef SEVENZ_STUB_CODERS
const bool kStub = true;
#else
const bool kStub = false;
#endif

TEST(SevenZMethods, EveryRowRoundTrips) {
  size_t count = 0;
  const sz::SevenZMethod* rows = sz::SevenZMethods(&count);
  ASSERT_GT(count, 0u);
  const std::string kRefused = arc::Msg<arc::kMsgUnsupportedCoderOptions>();
  for (size_t i = 0; i < count; i++) {
    const sz::SevenZMethod& m = rows[i];
    SCOPED_TRACE(m.name);
    std::vector<uint8_t> bytes = IdBytes(m.id);
    EXPECT_EQ(sz::MethodOf(bytes), m.name) << "row " << m.name << ": expected its name back";
    EXPECT_EQ(sz::FindSevenZMethod(sz::SevenZMethodId(bytes)), &m) << "row " << m.name << ": another row has its id";
    bool decoded = kStub ? (m.flags & sz::kMethodInStub) != 0 : m.factory != nullptr;
    EXPECT_EQ(m.factory != nullptr, decoded) << "row " << m.name << ": coder present in this build";
    EXPECT_EQ(sz::SevenZCoderInputs(m.id), decoded ? m.inputs : 0u) << "row " << m.name << ": inputs";
    std::string error;
    if (decoded) {
      // Its own coder answers: it may refuse the empty properties, and
      // 7zAES without a password asks for one, but the table does not turn
      // the row away.
      Make(m, m.inputs, &error);
      EXPECT_NE(error, kRefused) << "row " << m.name << ": refused by the table";
      EXPECT_EQ(Make(m, m.inputs + 1, &error), arc::kErrUnsupported) << "row " << m.name << ": one input too many";
      EXPECT_EQ(error, kRefused) << "row " << m.name << ": one input too many";
    } else {
      EXPECT_EQ(Make(m, m.inputs, &error), arc::kErrUnsupported) << "row " << m.name << ": not decoded here";
      EXPECT_EQ(error, kRefused) << "row " << m.name << ": not decoded here";
    }
  }
}

TEST(SevenZMethods, UnknownIdsAreNamedAndRefused) {
  struct Case {
    const char* row;
    std::vector<uint8_t> id;
    const char* name;
  } cases[] = {
      {"unknown short", {0x04, 0xF7, 0x11, 0x7F}, "method 4F7117F"},
      {"known id in five bytes", {0x00, 0x06, 0xF1, 0x07, 0x01}, "method 6F10701"},
      {"nine bytes", {1, 2, 3, 4, 5, 6, 7, 8, 9}, "method 203040506070809"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(sz::MethodOf(c.id), c.name) << "row " << c.row;
  }
  EXPECT_EQ(sz::SevenZCoderInputs(0x04F7117F), 0u);
  EXPECT_EQ(sz::SevenZMethodId({1, 2, 3, 4, 5, 6, 7, 8, 9}), ~uint64_t(0));
}

TEST(SevenZMethods, OnlySevenZAesNeedsThePassword) {
  size_t count = 0;
  const sz::SevenZMethod* rows = sz::SevenZMethods(&count);
  for (size_t i = 0; i < count; i++)
    EXPECT_EQ((rows[i].flags & sz::kMethodEncrypts) != 0, std::string(rows[i].name) == "7zAES") << "row " << rows[i].name;
}

}  // namespace
