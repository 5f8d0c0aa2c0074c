// Output text: gathered lines, copied into the caller's buffer within its size.
#include "common/output.h"

#include <cstdio>
#include <cstring>

#include "common/cmdline.h"
#include "common/fsys.h"
#include "common/text.h"

namespace arc {

// The caller's buffer holds a few thousand bytes at most: beyond this many
// lines only the latest is kept (as the last one), so that an archive of a
// million entries does not fill the memory with lines nobody sees.
static const size_t kMaxLines = 4096;

// A line is at most this long: a name of 64 KB would push every other line
// out of the caller's buffer. The middle of a longer line gives way, so that
// its start and the reason at its end stay.
static const size_t kMaxLine = 1024;

// Length of the longest prefix of s within limit bytes that does not split a
// UTF-8 sequence.
static size_t CutUtf8(const std::string& s, size_t limit) {
  size_t i = limit < s.size() ? limit : s.size();
  while (i > 0 && i < s.size() && (s[i] & 0xC0) == 0x80) i--;
  return i;
}

void Output::Line(const std::string& utf8) {
  // Names from archives and folders end up in these lines: none may break a
  // line or reorder what the reader sees.
  std::string line = EscapeControls(utf8);
  if (line.size() > kMaxLine) {
    size_t head = CutUtf8(line, kMaxLine / 2 - 2);
    size_t tail = line.size() - (kMaxLine / 2 - 2);
    while (tail < line.size() && (line[tail] & 0xC0) == 0x80) tail++;
    line = line.substr(0, head) + " ... " + line.substr(tail);
  }
  if (lines_.size() >= kMaxLines) lines_.back() = line;
  else lines_.push_back(line);
}



// Length of the longest prefix of s within limit bytes that does not split a
// double-byte character.
static size_t CutAnsi(const std::string& s, size_t limit) {
  size_t i = 0;
  while (i < s.size()) {
    size_t step = (IsLeadByte932((unsigned char)s[i]) && i + 1 < s.size()) ? 2 : 1;
    if (i + step > limit) break;
    i += step;
  }
  return i;
}

void Output::CopyTo(char* buf, uint32_t size, bool utf8) const {
  if (!buf || size == 0) return;
  std::vector<std::string> ansi;
  size_t total = 0;
  for (const std::string& l : lines_) {
    std::string a;
    if (utf8) a = l;
    else Utf8ToAnsi(l, &a);
    for (char& c : a)
      if (c == 0) c = '?';
    a += "\r\n";
    total += a.size();
    ansi.push_back(a);
  }
  size_t room = size - 1;
  std::string text;
  if (total <= room) {
    for (const std::string& a : ansi) text += a;
  } else {
    const std::string gap = "...\r\n";
    std::string last = ansi.empty() ? std::string() : ansi.back();
    if (last.size() + gap.size() > room) {
      text = last.substr(0, utf8 ? CutUtf8(last, room) : CutAnsi(last, room));
    } else {
      size_t budget = room - last.size() - gap.size();
      for (size_t i = 0; i + 1 < ansi.size() && ansi[i].size() <= budget; i++) {
        text += ansi[i];
        budget -= ansi[i].size();
      }
      text += gap;
      text += last;
    }
  }
  memcpy(buf, text.data(), text.size());
  buf[text.size()] = 0;
}

std::string SizeText(uint64_t n) {
  char b[32];
  snprintf(b, sizeof b, "%llu", (unsigned long long)n);
  return b;
}

}  // namespace arc
