// The path and text helpers on one text: the path finder of the list parser
// reports spans inside the text in order, the separator search stays inside
// it, the in-place operations keep their promised ends, and the scratch copy
// stays inside its buffer.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "util/pathtext.h"

static char scratch[260];
char* WorkFolderScratch(size_t* room) {
  static const char folder[] = "C:\\work\\";
  memcpy(scratch, folder, sizeof folder);
  *room = sizeof scratch - (sizeof folder - 1);
  return scratch + sizeof folder - 1;
}

struct Spans {
  size_t length, last;
  int count;
};

static void Found(size_t start, size_t end, void* data) {
  Spans* s = (Spans*)data;
  if (start > end || end > s->length || start < s->last) abort();
  s->last = start;
  ++s->count;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The text ends at the first zero byte, as a C string from outside does.
  size_t n = strnlen((const char*)data, size);
  std::vector<char> text(data, data + n);
  text.push_back(0);

  std::vector<char> a(text);
  Spans s = {n, 0, 0};
  if (FindPathSpans(a.data(), Found, &s) != s.count || a != text) abort();

  std::vector<char> b(text);
  char* at = FindLastSeparator(b.data(), kSepNoCut | '\\');
  if (at < b.data() || at > b.data() + n || b != text) abort();
  at = FindLastSeparator(b.data(), kSepCutAfter | '\\');
  if (at < b.data() || at > b.data() + n) abort();
  std::vector<char> b2(text);
  at = FindLastSeparator(b2.data(), '\\');
  if (at < b2.data() || at > b2.data() + n) abort();

  if (EndsWithSeparator(text.data()) > 1) abort();

  for (int mode = -1; mode <= 1; ++mode) {
    std::vector<char> c(text);
    c.push_back(0);  // room for one backslash
    char* end = NormalizeTrailingSeparator(c.data(), mode);
    // The end, or for a negative mode the trailing backslash itself.
    if (end < c.data() || end > c.data() + n + 1 || (*end && !(mode < 0 && *end == '\\' && !end[1]))) abort();
  }

  for (int cut = 0; cut <= 1; ++cut) {
    std::vector<char> e(text);
    ReadExtensionTag(e.data(), cut, 1);
    if (strlen(e.data()) > n) abort();
  }

  size_t bare = 0;
  for (size_t i = 0; i < n; ++i) bare += text[i] == '\n' && (i == 0 || text[i - 1] != '\r');
  std::vector<char> f(n + bare + 1);
  memcpy(f.data(), text.data(), n + 1);
  char* fend = ExpandLineBreaks(f.data());
  if (fend != f.data() + n + bare || *fend) abort();

  CopyText(nullptr, text.data());
  if (strnlen(scratch, sizeof scratch) >= sizeof scratch) abort();
  std::vector<char> g(n + 1);
  if (CopyText(g.data(), text.data()) != g.data() + n || g != text) abort();
  return 0;
}
