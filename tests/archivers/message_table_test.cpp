// The libraries' message table: every row has an English and a Japanese text
// with the same printf conversions in the same order, each text one line that
// code page 932 can hold; messages come out in the chosen language; an output
// of Japanese lines still fits the caller's buffer with the summary last.
// Runs under Wine (code page 932) for the conversions to CP932.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/messages.h"
#include "common/output.h"

namespace {

struct NamedRow {
  const char* name;
  arc::MsgId id;
};

const NamedRow kRows[] = {
#define ARC_MSG(id, english, japanese) {#id, arc::id},
#include "common/messages.inc"
#undef ARC_MSG
};

// The conversions of a printf format, each as written ("%s", "%llu", "%-8s").
std::vector<std::string> Conversions(const char* f) {
  std::vector<std::string> out;
  for (const char* p = f; *p; p++) {
    if (*p != '%') continue;
    if (p[1] == '%') {
      p++;
      continue;
    }
    const char* start = p++;
    while (*p && strchr("-+ #0123456789.hlLqjzt", *p)) p++;
    if (!*p) {
      out.push_back(std::string(start) + " (unended)");
      break;
    }
    out.push_back(std::string(start, p + 1));
  }
  return out;
}

bool ValidUtf8(const char* s) {
  return MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, s, -1, nullptr, 0) > 0;
}

// True when the UTF-8 text has a form in code page 932 with no character replaced.
bool FitsCp932(const char* utf8) {
  wchar_t wide[1024];
  if (!MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8, -1, wide, 1024)) return false;
  char ansi[2048];
  BOOL replaced = FALSE;
  return WideCharToMultiByte(932, WC_NO_BEST_FIT_CHARS, wide, -1, ansi, sizeof ansi, nullptr, &replaced) > 0 &&
         !replaced;
}

bool HasWord(const char* s) {
  int run = 0;
  for (; *s; s++) {
    bool letter = (*s >= 'a' && *s <= 'z') || (*s >= 'A' && *s <= 'Z');
    run = letter ? run + 1 : 0;
    if (run >= 3) return true;
  }
  return false;
}

std::string Ansi(const std::string& utf8) {
  wchar_t wide[4096];
  int n = MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, wide, 4096);
  char ansi[8192];
  int m = n ? WideCharToMultiByte(932, 0, wide, -1, ansi, sizeof ansi, nullptr, nullptr) : 0;
  return m ? std::string(ansi) : std::string();
}

class Language : public ::testing::Test {
 protected:
  void TearDown() override { arc::SetLanguage(arc::Language::kEnglish); }
};

}  // namespace

static_assert(arc::msgcheck::Count("a %s b %% c %llu %d") == 3, "%% is no conversion");
static_assert(arc::msgcheck::Conversion("%s %llX", 1) == 256 + 'X', "ll is part of the conversion");
static_assert(sizeof kRows / sizeof kRows[0] == arc::kMsgCount, "a name for every row");

TEST(MessageTable, EveryRowHasBothLanguagesWithTheSameConversions) {
  for (const NamedRow& row : kRows) {
    arc::MsgRow texts = arc::MsgTableRow(row.id);
    const std::string en = texts.english, ja = texts.japanese;
    EXPECT_FALSE(en.empty()) << row.name << ": no English text";
    EXPECT_FALSE(ja.empty()) << row.name << ": no Japanese text";
    EXPECT_EQ(Conversions(texts.english), Conversions(texts.japanese))
        << row.name << ": the conversions differ between \"" << en << "\" and the Japanese text";
    for (unsigned char c : en) EXPECT_TRUE(c >= 0x20 && c < 0x7F) << row.name << ": English text not plain ASCII";
    EXPECT_TRUE(ValidUtf8(texts.japanese)) << row.name << ": Japanese text not UTF-8";
    EXPECT_TRUE(FitsCp932(texts.japanese)) << row.name << ": Japanese text has characters CP932 cannot hold";
    EXPECT_EQ(std::string::npos, ja.find_first_of("\r\n")) << row.name << ": a message is one line";
    // Only texts without words (names, sizes and methods in columns) may be the same.
    if (HasWord(texts.english)) {
      EXPECT_NE(en, ja) << row.name << ": the Japanese text is the English one";
    }
  }
}

TEST_F(Language, MessagesComeInTheChosenLanguage) {
  struct Case {
    arc::Language language;
    std::string got, expected;
  };
  arc::SetLanguage(arc::Language::kEnglish);
  std::vector<Case> cases;
  auto add = [&](arc::Language l) {
    arc::SetLanguage(l);
    bool ja = l == arc::Language::kJapanese;
    cases.push_back({l, arc::Msg<arc::kMsgCannotOpen>(u8"書庫.lzh"),
                     ja ? u8"書庫.lzh を開けません" : u8"cannot open 書庫.lzh"});
    cases.push_back({l, arc::Msg<arc::kMsgRefused>("../x", arc::Msg<arc::kMsgReasonDotDot>()),
                     ja ? u8"拒否: ../x (「..」の部分)" : "refused: ../x (a \"..\" component)"});
    cases.push_back({l, arc::Msg<arc::kMsgLzhSummary>("2", "16", "16"),
                     ja ? u8"2 ファイル、16 バイト -> 16 バイト" : "2 files, 16 bytes -> 16 bytes"});
    cases.push_back({l, arc::Msg<arc::kMsgLzhAdded>("r1.txt", "8", "8", "-lh0-"), "r1.txt  8 -> 8  -lh0-"});
    cases.push_back({l, arc::MsgFormat(arc::kMsgProgressExtracting), ja ? u8"解凍しています: " : "Extracting: "});
  };
  add(arc::Language::kEnglish);
  add(arc::Language::kJapanese);
  for (const Case& c : cases)
    EXPECT_EQ(c.expected, c.got) << (c.language == arc::Language::kJapanese ? "Japanese" : "English");
}

// Japanese lines are two bytes a character in CP932: the cut keeps whole
// lines, the gap mark and the summary, and never half a character.
TEST_F(Language, JapaneseOutputFitsTheBufferWithTheSummaryLast) {
  arc::SetLanguage(arc::Language::kJapanese);
  arc::Output out;
  for (int i = 0; i < 80; i++)
    out.Line(arc::Msg<arc::kMsgLzhAdded>(u8"報告書" + std::to_string(i) + u8".txt", "1000", "400", "-lh5-"));
  out.Line(arc::Msg<arc::kMsgLzhSummary>("80", "80000", "32000"));
  const std::string summary = Ansi(out.Lines().back()) + "\r\n";
  const std::string first = Ansi(out.Lines().front()) + "\r\n";
  const uint32_t sizes[] = {2024, 400, 100, uint32_t(summary.size() + 6), uint32_t(summary.size() + 1), 21, 2};
  for (uint32_t size : sizes) {
    std::vector<char> buf(size + 16, '#');
    out.CopyTo(buf.data(), size);
    std::string text(buf.data());
    EXPECT_LT(text.size(), size) << size << ": the text and its terminator fit";
    EXPECT_EQ('#', buf[size]) << size << ": nothing written past the buffer";
    EXPECT_GT(MultiByteToWideChar(932, MB_ERR_INVALID_CHARS, text.c_str(), -1, nullptr, 0), 0)
        << size << ": no double-byte character is cut";
    if (size > summary.size() + 5) {
      EXPECT_EQ(summary, text.substr(text.size() - summary.size())) << size << ": the summary comes last";
      EXPECT_NE(std::string::npos, text.find("...\r\n")) << size << ": the gap is marked";
      if (size >= first.size() + summary.size() + 6) {
        EXPECT_EQ(0u, text.find(first)) << size << ": the first lines stay";
      }
    } else {
      EXPECT_EQ(0u, summary.find(text)) << size << ": the start of the summary alone";
    }
  }
}

TEST(GroupedSize, ThousandsSeparators) {
  struct Case {
    uint64_t n;
    const char* text;
  } cases[] = {{0, "0"},          {999, "999"},         {1000, "1,000"},
               {65536, "65,536"}, {1234567, "1,234,567"}, {UINT64_MAX, "18,446,744,073,709,551,615"}};
  for (const Case& c : cases) EXPECT_EQ(c.text, arc::GroupedSize(c.n)) << c.n;
}
