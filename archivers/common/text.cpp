// UTF-8 / UTF-16 conversion and wildcard matching on UTF-8 names.
#include "common/text.h"

namespace arc {

// Decodes one code point at s[*i]; advances *i; returns 0xFFFD on a bad sequence.
static uint32_t NextCodePoint(const std::string& s, size_t* i) {
  const unsigned char* p = (const unsigned char*)s.data();
  size_t n = s.size(), k = *i;
  uint32_t c = p[k];
  if (c < 0x80) {
    *i = k + 1;
    return c;
  }
  int len = c >= 0xF0 && c <= 0xF4 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 && c < 0xE0 ? 2 : 0;
  if (len == 0 || k + len > n) {
    *i = k + 1;
    return 0xFFFD;
  }
  // Keeps the payload bits of the lead byte: mask 0x1F for two bytes, 0x0F for three, 0x07 for
  // four. E3 81 82 starts as 3, becomes 0xC1, then 0x3042.
  uint32_t cp = c & (0x3F >> (len - 1));
  for (int j = 1; j < len; j++) {
    // Only the lead byte is skipped on a failure, so the bytes after it are decoded afresh: in E3
    // 41 42 the "AB" survives.
    if ((p[k + j] & 0xC0) != 0x80) {
      *i = k + 1;
      return 0xFFFD;
    }
    cp = (cp << 6) | (p[k + j] & 0x3F);
  }
  // Refuses overlong forms and surrogates; without this E0 80 AF would decode to '/'.
  if ((len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) || (cp >= 0xD800 && cp <= 0xDFFF)) {
    *i = k + 1;
    return 0xFFFD;
  }
  *i = k + len;
  return cp;
}

std::u16string Utf8ToUtf16(const std::string& s) {
  std::u16string out;
  out.reserve(s.size());
  size_t i = 0;
  while (i < s.size()) {
    uint32_t cp = NextCodePoint(s, &i);
    if (cp >= 0x10000) {
      // U+1F600 leaves 0xF600, which splits into D83D and DE00.
      cp -= 0x10000;
      out.push_back(char16_t(0xD800 + (cp >> 10)));
      out.push_back(char16_t(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(char16_t(cp));
    }
  }
  return out;
}

void AppendUtf8(const std::u16string& s, std::string* to) {
  std::string& out = *to;
  for (size_t i = 0; i < s.size(); i++) {
    uint32_t cp = s[i];
    if (cp >= 0xD800 && cp < 0xDC00 && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] < 0xE000) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (s[i + 1] - 0xDC00);
      i++;
    } else if (cp >= 0xD800 && cp < 0xE000) {
      // A surrogate without its partner has no UTF-8 form, so it is replaced and the original unit
      // is lost.
      cp = 0xFFFD;
    }
    if (cp < 0x80) {
      out.push_back(char(cp));
    } else if (cp < 0x800) {
      out.push_back(char(0xC0 | (cp >> 6)));
      out.push_back(char(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
      out.push_back(char(0xE0 | (cp >> 12)));
      out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(char(0x80 | (cp & 0x3F)));
    } else {
      out.push_back(char(0xF0 | (cp >> 18)));
      out.push_back(char(0x80 | ((cp >> 12) & 0x3F)));
      out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(char(0x80 | (cp & 0x3F)));
    }
  }
}

std::string Utf16ToUtf8(const std::u16string& s) {
  std::string out;
  out.reserve(s.size());
  AppendUtf8(s, &out);
  return out;
}

bool IsAscii(const std::string& s) {
  for (unsigned char c : s)
    if (c >= 0x80) return false;
  return true;
}

bool IsValidUtf8(const std::string& s) {
  size_t i = 0;
  while (i < s.size()) {
    size_t k = i;
    uint32_t cp = NextCodePoint(s, &i);
    // A bad sequence also decodes to U+FFFD but advances one byte; the genuine character is EF BF
    // BD, three bytes long.
    if (cp == 0xFFFD && !(i - k == 3 && (unsigned char)s[k] == 0xEF)) return false;
  }
  return true;
}

std::string LowerAscii(const std::string& s) {
  std::string r = s;
  for (char& c : r)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return r;
}

static char Fold(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

// Iterative matcher with one backtrack point: linear in practice, never recursive.
bool WildcardMatch(const char* pattern, const char* name) {
  const char* p = pattern;
  const char* n = name;
  const char* starP = nullptr;
  const char* starN = nullptr;
  while (*n) {
    if (*p == '*') {
      // The star first matches nothing; both positions are kept so that it can be widened later.
      starP = ++p;
      starN = n;
    } else if (*p == '?') {
      p++;
      n++;
      while ((*n & 0xC0) == 0x80) n++;  // '?' takes a whole UTF-8 character
    } else if (*p && Fold(*p) == Fold(*n)) {
      p++;
      n++;
    } else if (starP) {
      // On a mismatch the latest star takes one more byte and matching resumes after it. With
      // "*.txt" and "a.b.txt" the first '.' fits, 'b' fails against 't', and the retry reaches the
      // second '.'.
      p = starP;
      n = ++starN;
    } else {
      return false;
    }
  }
  while (*p == '*') p++;
  // The name is used up, so the pattern matches only if nothing but stars was left: "a*" fits "a",
  // "a?" does not.
  return *p == 0;
}

bool HasWildcard(const std::string& s) { return s.find_first_of("*?") != std::string::npos; }


// The path without a \\?\ or \\.\ prefix, \\?\UNC\ becoming \\.
static std::string WithoutPrefix(const std::string& path) {
  std::string p = path;
  for (char& c : p)
    if (c == '/') c = '\\';
  if (p.compare(0, 4, "\\\\?\\") == 0 || p.compare(0, 4, "\\\\.\\") == 0) {
    p = p.substr(4);
    // "\\?\UNC\srv\share" becomes "\\srv\share".
    if (LowerAscii(p.substr(0, 4)) == "unc\\") p = "\\\\" + p.substr(4);
  }
  return p;
}

bool IsAbsolutePath(const std::string& path) {
  std::string p = WithoutPrefix(path);
  // The separator is required: "C:a" depends on the drive's current folder and is not absolute.
  if (p.size() >= 3 && p[1] == ':' && p[2] == '\\' && ((p[0] | 0x20) >= 'a' && (p[0] | 0x20) <= 'z')) return true;
  return p.size() > 2 && p[0] == '\\' && p[1] == '\\' && p[2] != '\\';
}

std::string LongPathForm(const std::string& path, bool plain) {
  if (!IsAbsolutePath(path)) return path;
  std::string p = WithoutPrefix(path);
  size_t rootEnd = 2;  // after "C:"
  if (p[0] == '\\') {  // \\server\share is the root of a share
    size_t server = p.find('\\', 2);
    rootEnd = server == std::string::npos ? p.size() : p.find('\\', server + 1);
    if (rootEnd == std::string::npos) rootEnd = p.size();
  }
  std::string out = p.substr(0, rootEnd);
  bool trailing = p.size() > rootEnd && p.back() == '\\';
  size_t at = rootEnd;
  while (at < p.size()) {
    size_t end = p.find('\\', at);
    if (end == std::string::npos) end = p.size();
    size_t n = end - at;
    if (n == 2 && p.compare(at, 2, "..") == 0) {
      // A ".." at the root is dropped, so the drive or the server and share are never cut away.
      if (out.size() > rootEnd) out.erase(out.find_last_of('\\'));
    } else if (n > 0 && !(n == 1 && p[at] == '.')) {
      out += '\\';
      out.append(p, at, n);
    }
    at = end + 1;
  }
  // A bare root gets its separator even if none was given, since "C:" alone does not name the root
  // folder.
  if (trailing || out.size() == rootEnd) out += '\\';
  if (plain) return out;
  return out[0] == '\\' ? "\\\\?\\UNC\\" + out.substr(2) : "\\\\?\\" + out;
}

static bool IsBidiControl(uint32_t cp) {
  // These characters can reorder the displayed text, making a name look as if it had another
  // extension.
  return cp == 0x061C || cp == 0x200E || cp == 0x200F || (cp >= 0x202A && cp <= 0x202E) ||
         (cp >= 0x2066 && cp <= 0x2069);
}

std::string EscapeControls(const std::string& utf8) {
  std::string out;
  size_t i = 0;
  while (i < utf8.size()) {
    size_t start = i;
    uint32_t cp = NextCodePoint(utf8, &i);
    static const char kHex[] = "0123456789abcdef";
    if (cp < 0x20 || cp == 0x7F) {
      out += "\\x";
      out += kHex[cp >> 4];
      out += kHex[cp & 15];
    } else if (IsBidiControl(cp)) {
      out += "\\u";
      for (int shift = 12; shift >= 0; shift -= 4) out += kHex[(cp >> shift) & 15];
    } else {
      // Copies the source bytes rather than the decoded value, so invalid UTF-8 passes through
      // unchanged.
      out.append(utf8, start, i - start);
    }
  }
  return out;
}

}  // namespace arc
