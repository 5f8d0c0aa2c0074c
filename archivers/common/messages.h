// The texts of the libraries' output, in English and in Japanese: one row per
// message in messages.inc, so that no message exists in one language only.
// The language is chosen once per command by the Win32 layer (the user's UI
// language); the portable code only reads it, and stays English when nothing
// chose (the native fuzz programs).
//
//   job.out.Line(Msg<kMsgCannotOpen>(archive));
//   return job.Fail(kErrOpen, Msg<kMsgCannotOpen>(archive));
//   *why = Msg<kMsgCrcError>();
//
// Msg checks at compile time that its arguments fit the English text's
// conversions (%s: std::string or const char*; %d/%i: int; %u/%x/%X:
// unsigned; %llu/%llX: 64-bit); the table test checks that the Japanese text
// has the same conversions in the same order.
#pragma once
#include <cstdint>
#include <string>
#include <type_traits>
#include <utility>

namespace arc {

enum MsgId : int {
#define ARC_MSG(id, english, japanese) id,
#include "common/messages.inc"
#undef ARC_MSG
  kMsgCount
};

enum class Language { kEnglish = 0, kJapanese = 1 };

// The language of the texts from now on (the whole library: one setting).
void SetLanguage(Language language);
Language CurrentLanguage();
// Japanese when the user's UI language is Japanese, else English (Win32
// layer: language_win.cpp; the frame calls it at the start of every command).
void ChooseUserLanguage();

// One row of the table, UTF-8 both.
struct MsgRow {
  const char* english;
  const char* japanese;
};
MsgRow MsgTableRow(MsgId id);

// The text of a message in the current language (UTF-8, printf format).
const char* MsgFormat(MsgId id);
// printf into a string; Msg<> is the checked way to format a message.
std::string FormatText(const char* format, ...);

// Formats a size with thousands separators: 1,234,567.
std::string GroupedSize(uint64_t n);

namespace msgcheck {

inline constexpr const char* kEnglish[] = {
#define ARC_MSG(id, english, japanese) english,
#include "common/messages.inc"
#undef ARC_MSG
};

// The k-th conversion of a printf format: its letter, plus 256 for "ll";
// 0 when there is none. "%%" is no conversion.
constexpr int Conversion(const char* f, int k) {
  for (; *f; f++) {
    if (*f != '%') continue;
    f++;
    if (*f == '%') continue;
    while (*f == '-' || *f == '+' || *f == ' ' || *f == '0' || *f == '#' || (*f >= '1' && *f <= '9') || *f == '.')
      f++;
    int mod = 0;
    if (f[0] == 'l' && f[1] == 'l') mod = 256, f += 2;
    if (k-- == 0) return mod + *f;
  }
  return 0;
}

constexpr int Count(const char* f) {
  int n = 0;
  while (Conversion(f, n)) n++;
  return n;
}

template <typename T>
constexpr bool Fits(int conv) {
  typedef std::decay_t<T> D;
  if (std::is_same<D, std::string>::value || std::is_same<D, const char*>::value || std::is_same<D, char*>::value)
    return conv == 's';
  if (std::is_same<D, int>::value) return conv == 'd' || conv == 'i' || conv == 'c';
  if (std::is_same<D, unsigned>::value) return conv == 'u' || conv == 'x' || conv == 'X';
  if (std::is_same<D, unsigned long long>::value) return conv == 256 + 'u' || conv == 256 + 'x' || conv == 256 + 'X';
  return false;
}

template <MsgId id, typename... A, size_t... I>
constexpr bool AllFit(std::index_sequence<I...>) {
  return (true && ... && Fits<A>(Conversion(kEnglish[id], int(I))));
}

inline const char* Pass(const std::string& s) { return s.c_str(); }
template <typename T>
T Pass(T v) { return v; }

}  // namespace msgcheck

template <MsgId id, typename... A>
std::string Msg(const A&... args) {
  static_assert(msgcheck::Count(msgcheck::kEnglish[id]) == int(sizeof...(A)),
                "a message gets as many arguments as its text has conversions");
  static_assert(msgcheck::AllFit<id, A...>(std::index_sequence_for<A...>()),
                "each argument of a message fits its conversion");
  return FormatText(MsgFormat(id), msgcheck::Pass(args)...);
}

}  // namespace arc
