// The command's password in the frame: the -p switch leaves the switches and
// gives both forms (CP932 bytes and UTF-16), every copy is zeros once the
// password is replaced or the command ends, and the state asks, asks again
// and gives up as the readers rely on (runs under Wine for the CP932
// conversions).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/frame.h"
#include "common/password_win.h"

namespace {

bool AllZero(const char* p, size_t n) {
  for (size_t i = 0; i < n; i++)
    if (p[i]) return false;
  return true;
}

TEST(PasswordSwitch, LeavesTheSwitchesWithBothForms) {
  struct Case {
    const char* command;
    const char* ansi;        // the password's bytes in CP932
    std::u16string utf16;
    const char* utf8;        // WinZip AES's form
    std::vector<std::string> rest;  // the switches left
  } cases[] = {
      {"x -pSECRET -o\"C:\\out\\\" a.zip *", "SECRET", u"SECRET", "SECRET", {"oC:\\out\\"}},
      {"t -hide -P\"two words\" a.zip", "two words", u"two words", "two words", {"hide"}},
      {"x -p\x83\x70\x83\x58 a.zip", "\x83\x70\x83\x58", u"\u30D1\u30B9", "\xE3\x83\x91\xE3\x82\xB9", {}},  // パス
      {"x -p a.zip", "", u"", "", {}},
  };
  for (const Case& c : cases) {
    arc::Job job;
    std::string error;
    ASSERT_TRUE(arc::ParseCommandText(c.command, &job.cmd, &error)) << c.command;
    EXPECT_TRUE(arc::TakePasswordSwitch("p", job)) << c.command;
    EXPECT_EQ(c.rest, job.cmd.switches) << c.command;
    EXPECT_EQ(arc::kOk, job.password.Get()) << c.command;
    EXPECT_EQ(c.ansi, job.password.Value().ansi) << c.command;
    EXPECT_EQ(c.utf16, job.password.Value().utf16) << c.command;
    EXPECT_EQ(c.utf8, job.password.Value().utf8) << c.command;
    // Given with -p: a wrong one ends it, no dialog asks again.
    EXPECT_EQ(arc::kErrPassword, job.password.Wrong()) << c.command;
    EXPECT_EQ(arc::kErrPassword, job.password.Get()) << c.command;
  }
  arc::Job none;
  std::string error;
  ASSERT_TRUE(arc::ParseCommandText("x -hide a.zip", &none.cmd, &error));
  EXPECT_FALSE(arc::TakePasswordSwitch("p", none));
  EXPECT_EQ(std::vector<std::string>{"hide"}, none.cmd.switches);
}

// The password switch is the password however it is quoted, also when the
// quotes stand before its dash: never taken for the archive's name. Other
// tokens quoted from their dash stay paths.
TEST(PasswordSwitch, QuotedWholeIsStillThePassword) {
  struct Case {
    const char* command;
    const char* ansi;             // the password taken
    std::vector<std::string> args;
  } cases[] = {
      {"x \"-psecret pw\" a.7z", "secret pw", {"a.7z"}},
      {"x \"-Psecret pw\" a.7z *", "secret pw", {"a.7z", "*"}},
      {"x -hide \"-p\"two\" words\" a.7z", "two words", {"a.7z"}},
      {"x a.7z \"-p\x83\x70\x83\x58\"", "\x83\x70\x83\x58", {"a.7z"}},
      {"x \"-p\" a.7z", "", {"a.7z"}},
  };
  for (const Case& c : cases) {
    arc::Job job;
    std::string error;
    ASSERT_TRUE(arc::ParseCommandText(c.command, &job.cmd, &error, [](unsigned char b) { return arc::IsLeadByte932(b); },
                                      "p"))
        << c.command;
    EXPECT_TRUE(arc::TakePasswordSwitch("p", job)) << c.command;
    EXPECT_EQ(c.args, job.cmd.args) << c.command;
    EXPECT_EQ(arc::kOk, job.password.Get()) << c.command;
    EXPECT_EQ(c.ansi, job.password.Value().ansi) << c.command;
  }
  // A path that starts with a dash, quoted, is a path; without a password
  // switch (UNLHA32.DLL) a quoted "-p..." is a path too.
  arc::Job path;
  std::string error;
  ASSERT_TRUE(arc::ParseCommandText("x \"-o.7z\" \"-pname.7z\"", &path.cmd, &error,
                                    [](unsigned char b) { return arc::IsLeadByte932(b); }, nullptr));
  EXPECT_EQ((std::vector<std::string>{"-o.7z", "-pname.7z"}), path.cmd.args);
}

// The parsed paths are wiped when the command ends, like the switches.
TEST(PasswordMemory, ParsedArgumentsAreWiped) {
  arc::Job job;
  std::string error;
  ASSERT_TRUE(arc::ParseCommandText("x -hide a-long-archive-name-beyond-the-short-form.7z "
                                    "another-long-name-of-a-file-inside.txt",
                                    &job.cmd, &error));
  ASSERT_EQ(2u, job.cmd.args.size());
  std::vector<const char*> bytes;
  std::vector<size_t> sizes;
  for (const std::string& a : job.cmd.args) {
    bytes.push_back(a.data());
    sizes.push_back(a.size());
  }
  job.WipeTexts();  // what the end of the command does, while the buffers are still held
  for (size_t i = 0; i < bytes.size(); i++) EXPECT_TRUE(AllZero(bytes[i], sizes[i])) << i;
}

TEST(PasswordMemory, IsZerosOnceClearedOrReplaced) {
  arc::Password pw;
  pw.Set("first secret", 12, u"first secret", 12);
  const char* ansi = pw.ansi.data();
  const char16_t* wide = pw.utf16.data();
  const char* utf8 = pw.utf8.data();
  pw.Set("x", 1, u"x", 1);  // the same buffers: the longer secret is gone
  EXPECT_EQ(ansi, pw.ansi.data());
  EXPECT_TRUE(AllZero(ansi + 1, 11));
  pw.Clear();
  EXPECT_TRUE(AllZero(ansi, 12));
  EXPECT_TRUE(AllZero((const char*)wide, 24));
  EXPECT_TRUE(AllZero(utf8, 12));
  std::string s = "switch text";
  const char* p = s.data();
  arc::WipeString(&s);
  EXPECT_TRUE(s.empty());
  EXPECT_TRUE(AllZero(p, 11));
}

// A dialog stand-in that answers from a list; past its end it cancels.
class Answers : public arc::PasswordPrompt {
 public:
  explicit Answers(std::vector<std::string> a) : answers_(a) {}
  bool Ask(bool retry, arc::Password* out) override {
    retries.push_back(retry);
    if (next_ >= answers_.size()) return false;
    const std::string& a = answers_[next_++];
    std::u16string u(a.begin(), a.end());
    out->Set(a.data(), a.size(), u.data(), u.size());
    return true;
  }
  std::vector<bool> retries;

 private:
  std::vector<std::string> answers_;
  size_t next_ = 0;
};

TEST(PasswordState, AsksOnceThenAgainAfterAWrongOne) {
  Answers dialog({"wrong", "right"});
  arc::PasswordState state;
  state.SetPrompt(&dialog);
  EXPECT_EQ(arc::kOk, state.Get());
  EXPECT_EQ(arc::kOk, state.Get());  // asked once, kept for every entry
  EXPECT_EQ("wrong", state.Value().ansi);
  EXPECT_EQ(arc::kOk, state.Wrong());
  EXPECT_EQ("right", state.Value().ansi);
  EXPECT_EQ(arc::kErrCancelled, state.Wrong());  // キャンセル in the dialog
  EXPECT_EQ((std::vector<bool>{false, true, true}), dialog.retries);
  arc::PasswordState noDialog;
  EXPECT_EQ(arc::kErrPassword, noDialog.Get());
}

}  // namespace
