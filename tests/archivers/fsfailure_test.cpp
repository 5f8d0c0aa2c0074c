// The cause of a failed file call: what the Win32 layer notes for real
// failures under Wine (a name too long for any volume, a file held open by
// another handle, a success after a failure), the texts of each cause in both
// languages, sizes for people, and that a cause is said once.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "common/fsfailure.h"
#include "common/fsys.h"
#include "common/messages.h"
#include "common/results.h"

namespace {

// A folder of its own in the temporary folder (an ASCII path under Wine).
std::string Scratch() {
  char dir[MAX_PATH];
  GetTempPathA(MAX_PATH, dir);
  std::string d = arc::AnsiToUtf8(dir) + "fsfailure_test";
  arc::FsMakeDir(d);
  return d + "\\";
}

TEST(FsFailure, NotedByTheWin32Layer) {
  std::string dir = Scratch();
  struct Row {
    const char* name;
    std::string path;
    arc::FsFault expected;
  } rows[] = {
      {"a name of 300 characters", dir + std::string(300, 'n') + ".txt", arc::FsFault::kPathTooLong},
      {"a folder that does not exist", dir + "nai\\a.txt", arc::FsFault::kOther},
  };
  for (const Row& r : rows) {
    arc::FsClearFailure();
    EXPECT_FALSE(arc::FsCreate(r.path, true)) << r.name;
    EXPECT_EQ(int(r.expected), int(arc::FsLastFailure().fault)) << r.name << ": code " << arc::FsLastFailure().code;
  }
  // A success forgets the failure before it.
  std::string file = dir + "a.txt";
  arc::FsDelete(file);
  std::unique_ptr<arc::OutFile> out = arc::FsCreate(file, true);
  ASSERT_TRUE(out);
  EXPECT_EQ(int(arc::FsFault::kNone), int(arc::FsLastFailure().fault));
  ASSERT_TRUE(out->Close());
  out.reset();
  // Held without sharing by another handle: opening it, and replacing it, is "in use".
  HANDLE held = CreateFileA(file.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(INVALID_HANDLE_VALUE, held);
  EXPECT_FALSE(arc::FsOpenRead(file));
  EXPECT_EQ(int(arc::FsFault::kInUse), int(arc::FsLastFailure().fault)) << "open: code " << arc::FsLastFailure().code;
  std::unique_ptr<arc::OutFile> other = arc::FsCreate(dir + "b.txt", false);
  ASSERT_TRUE(other && other->Close());
  other.reset();
  EXPECT_FALSE(arc::FsReplace(dir + "b.txt", file, false));
  EXPECT_EQ(int(arc::FsFault::kInUse), int(arc::FsLastFailure().fault)) << "replace: code " << arc::FsLastFailure().code;
  CloseHandle(held);
  arc::FsDelete(dir + "b.txt");
  arc::FsDelete(file);
}

TEST(FsFailure, Texts) {
  struct Row {
    arc::FsFault fault;
    uint64_t needed;
    const char* english;
    const char* japanese;
  } rows[] = {
      {arc::FsFault::kNone, UINT64_MAX, "", ""},
      {arc::FsFault::kOther, UINT64_MAX, "", ""},
      {arc::FsFault::kReadOnly, UINT64_MAX, "it is read-only; choose another destination",
       u8"読み取り専用です。別の出力先を選んでください"},
      {arc::FsFault::kAccessDenied, UINT64_MAX, "access is denied; choose a folder that you may write to",
       u8"アクセスが拒否されました。書き込みできるフォルダーを出力先に選んでください"},
      {arc::FsFault::kDiskFull, UINT64_MAX, "not enough free disk space; free some space or choose another drive",
       u8"ディスクの空き容量が足りません。空き容量を増やすか、別のドライブを選んでください"},
      {arc::FsFault::kDiskFull, 3040870,
       "not enough free disk space (2.9 MB more needed); free some space or choose another drive",
       u8"ディスクの空き容量が足りません (必要 2.9 MB)。空き容量を増やすか、別のドライブを選んでください"},
      {arc::FsFault::kPathTooLong, UINT64_MAX, "the path is too long; choose a shorter destination",
       u8"パスが長すぎます。短いパスの出力先を選んでください"},
      {arc::FsFault::kInUse, UINT64_MAX, "another program is using the file; close it there, then try again",
       u8"ほかのプログラムが使用中です。そのファイルを開いているプログラムを閉じてから、もう一度実行してください"},
  };
  for (const Row& r : rows) {
    arc::FsFailure f;
    f.fault = r.fault;
    arc::SetLanguage(arc::Language::kEnglish);
    EXPECT_EQ(r.english, arc::FsReasonText(f, r.needed)) << "cause " << int(r.fault);
    arc::SetLanguage(arc::Language::kJapanese);
    EXPECT_EQ(r.japanese, arc::FsReasonText(f, r.needed)) << "cause " << int(r.fault);
  }
  arc::SetLanguage(arc::Language::kEnglish);
}

TEST(FsFailure, ShortSizes) {
  struct Row {
    uint64_t bytes;
    const char* text;
  } rows[] = {
      {1, "0.1 KB"},           {1024, "1.0 KB"},          {1025, "1.1 KB"},
      {1048575, "1024.0 KB"},  {1048576, "1.0 MB"},       {3040870, "2.9 MB"},
      {3040871, "3.0 MB"},     {5ull << 30, "5.0 GB"},    {(3ull << 40) + 1, "3.1 TB"},
      {UINT64_MAX, "16777216.0 TB"},
  };
  for (const Row& r : rows) EXPECT_EQ(r.text, arc::ShortSize(r.bytes)) << r.bytes;
}

TEST(FsFailure, SaidOnce) {
  arc::SetLanguage(arc::Language::kEnglish);
  arc::FsNoteFailure(arc::FsFault::kInUse, ERROR_SHARING_VIOLATION);
  // A read that failed for any other cause says nothing more.
  EXPECT_EQ("cannot open x", arc::WithFsReasonFor(arc::kErrDamaged, "cannot open x"));
  EXPECT_EQ("cannot open x: another program is using the file; close it there, then try again",
            arc::WithFsReasonFor(arc::kErrOpen, "cannot open x"));
  EXPECT_EQ(int(arc::FsFault::kNone), int(arc::FsLastFailure().fault));
  EXPECT_EQ("cannot write x", arc::WithFsReasonFor(arc::kErrWrite, "cannot write x"));
  // Denied access while reading is no write failure: an open line stays as it is.
  arc::FsNoteFailure(arc::FsFault::kAccessDenied, ERROR_ACCESS_DENIED);
  EXPECT_EQ("cannot open x", arc::WithFsReasonFor(arc::kErrOpen, "cannot open x"));
  // The reason of one file keeps the cause for the command's last line.
  arc::FsFailure f = arc::FsLastFailure();
  EXPECT_EQ("cannot create the file: access is denied; choose a folder that you may write to",
            arc::AddFsReason("cannot create the file", f));
  EXPECT_EQ(int(arc::FsFault::kAccessDenied), int(arc::FsLastFailure().fault));
  arc::FsClearFailure();
}

}  // namespace
