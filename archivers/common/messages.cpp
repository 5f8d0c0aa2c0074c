// The message table of the libraries' output and the language it speaks.
#include "common/messages.h"

#include <array>
#include <atomic>
#include <cstdarg>
#include <cstdio>

namespace arc {

namespace {

// Each language's texts one after another, each with its terminator, and
// where each starts: no table of pointers, which would cost the
// self-extracting program a relocation per text. English texts are ASCII,
// the Japanese ones u8 literals (the sources are compiled into CP932, and
// Output expects UTF-8).
constexpr char kEnglishTexts[] =
#define ARC_MSG(id, english, japanese) english "\0"
#include "common/messages.inc"
#undef ARC_MSG
    ;
constexpr char kJapaneseTexts[] =
#define ARC_MSG(id, english, japanese) japanese "\0"
#include "common/messages.inc"
#undef ARC_MSG
    ;

typedef std::array<uint16_t, kMsgCount> Starts;

template <size_t N>
constexpr Starts TextStarts(const char (&texts)[N]) {
  Starts at{};
  size_t p = 0;
  for (size_t i = 0; i < kMsgCount; i++) {
    at[i] = uint16_t(p);
    while (p < N && texts[p]) p++;
    p++;
  }
  return at;
}

template <size_t N>
constexpr size_t CountTexts(const char (&texts)[N]) {
  size_t n = 0;
  for (size_t p = 0; p + 1 < N; p++)
    if (!texts[p]) n++;
  return n;
}

static_assert(CountTexts(kEnglishTexts) == kMsgCount && CountTexts(kJapaneseTexts) == kMsgCount,
              "one text per message and language");
static_assert(sizeof kEnglishTexts < 65536 && sizeof kJapaneseTexts < 65536, "text starts fit 16 bits");

constexpr Starts kEnglishStarts = TextStarts(kEnglishTexts);
constexpr Starts kJapaneseStarts = TextStarts(kJapaneseTexts);

// Set before a command starts its worker threads, read by them: atomic, so
// that a refused second caller setting the same value is no data race.
std::atomic<int> gLanguage{int(Language::kEnglish)};

}  // namespace

void SetLanguage(Language language) { gLanguage.store(int(language), std::memory_order_relaxed); }

Language CurrentLanguage() { return Language(gLanguage.load(std::memory_order_relaxed)); }

MsgRow MsgTableRow(MsgId id) {
  size_t i = id >= 0 && id < kMsgCount ? size_t(id) : 0;
  return MsgRow{kEnglishTexts + kEnglishStarts[i], kJapaneseTexts + kJapaneseStarts[i]};
}

const char* MsgFormat(MsgId id) {
  MsgRow row = MsgTableRow(id);
  return CurrentLanguage() == Language::kJapanese ? row.japanese : row.english;
}

std::string FormatText(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  va_list ap2;
  va_copy(ap2, ap);
  int n = vsnprintf(nullptr, 0, fmt, ap);
  va_end(ap);
  std::string s;
  if (n > 0) {
    s.resize(size_t(n) + 1);
    vsnprintf(&s[0], s.size(), fmt, ap2);
    s.resize(size_t(n));
  }
  va_end(ap2);
  return s;
}

std::string GroupedSize(uint64_t n) {
  char digits[32];
  int len = snprintf(digits, sizeof digits, "%llu", (unsigned long long)n);
  std::string s;
  for (int i = 0; i < len; i++) {
    if (i > 0 && (len - i) % 3 == 0) s += ',';
    s += digits[i];
  }
  return s;
}

}  // namespace arc
