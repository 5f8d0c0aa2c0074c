// An archiver command text from a caller: the parser either refuses it or
// splits it into a letter, switches and arguments that come from the text;
// each argument, taken as an entry name, is refused or made into a relative
// name that stays inside the extraction folder; the switch and wildcard
// helpers stay inside their strings; with a password switch no argument is
// the password.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common/cmdline.h"
#include "common/entryname.h"
#include "common/text.h"

// A safe name: relative, '/' separators, no empty, "." or ".." part, no drive,
// no stream colon, no device name, and no part of only dots and blanks (Win32
// drops trailing dots and blanks, so ".. " would name the parent folder).
static void CheckSafe(const std::string& safe) {
  if (safe.empty() || safe[0] == '/' || safe.back() == '/') abort();
  if (safe.find('\\') != std::string::npos || safe.find(':') != std::string::npos) abort();
  size_t start = 0;
  while (start <= safe.size()) {
    size_t end = safe.find('/', start);
    if (end == std::string::npos) end = safe.size();
    std::string part = safe.substr(start, end - start);
    if (part.empty() || part == "." || part == "..") abort();
    if (part.find_first_not_of(". ") == std::string::npos) abort();
    for (unsigned char c : part)
      if (c < 0x20) abort();
    std::string stem = arc::LowerAscii(part.substr(0, part.find('.')));
    if (stem == "con" || stem == "nul" || stem == "prn" || stem == "aux") abort();
    start = end + 1;
  }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text((const char*)data, strnlen((const char*)data, size));
  arc::ParsedCommand cmd;
  std::string error;
  if (!arc::ParseCommandText(text.c_str(), &cmd, &error)) {
    if (error.empty()) abort();
    return 0;
  }
  size_t total = 0;
  for (const std::string& s : cmd.switches) total += s.size();
  for (const std::string& s : cmd.args) total += s.size();
  if (total > text.size()) abort();  // quotes and blanks only ever go away

  // With a password switch, no argument is one, whatever its quotes.
  arc::ParsedCommand withPassword;
  if (!arc::ParseCommandText(text.c_str(), &withPassword, &error, [](unsigned char c) { return arc::IsLeadByte932(c); },
                             "p"))
    abort();
  for (const std::string& a : withPassword.args)
    if (a.size() >= 2 && a[0] == '-' && (a[1] == 'p' || a[1] == 'P')) abort();

  arc::HasSwitch(cmd, "r");
  std::string value;
  arc::FindSwitchValue(cmd, "o", &value);
  arc::FindSwitchValue(cmd, "", &value);

  for (const std::string& a : cmd.args) {
    std::string safe, reason;
    if (arc::MakeSafeEntryName(a, &safe, &reason))
      CheckSafe(safe);
    else if (reason.empty())
      abort();
    arc::EntryMatches(a, cmd.args);
    arc::WildcardMatch(a.c_str(), text.c_str());
    arc::Utf8ToUtf16(a);
  }
  return 0;
}
