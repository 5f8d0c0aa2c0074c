// The output text of one command: one line per file handled and a closing
// summary, or the reason of a failure. Lines are gathered in UTF-8 and copied
// into the caller's buffer at the end, in the ANSI code page (a name it cannot
// hold shows its missing characters as '?': the text is only read) or in
// UTF-8, cut so that the text with its terminator never passes the given size.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace arc {

class Output {
 public:
  // One line, UTF-8; its text comes from the message table (messages.h).
  void Line(const std::string& utf8);
  // Copies the lines as ANSI text (UTF-8 with utf8), CR LF after each,
  // zero-terminated, at most size bytes. When they do not fit, the first lines
  // and the last one (the summary or the failure) are kept and a line "..."
  // marks the gap; no character is cut in two.
  void CopyTo(char* buf, uint32_t size, bool utf8 = false) const;
  const std::vector<std::string>& Lines() const { return lines_; }

 private:
  std::vector<std::string> lines_;
};

// Formats a size as a plain decimal number.
std::string SizeText(uint64_t n);

}  // namespace arc
