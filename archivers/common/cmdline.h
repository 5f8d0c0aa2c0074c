// Splits an archiver command text into the command letter, the switches and
// the paths. The text is in the ANSI code page: double-byte characters are
// kept whole, by the lead-byte test the caller passes (IsDBCSLeadByteEx with
// CP_ACP on Windows, CP932's in the native builds). Switches start with an unquoted '-'; quotes group blanks and
// are removed wherever they stand, so -o"C:\out dir\" is the switch o with the
// value C:\out dir\ and a backslash before a quote is an ordinary byte.
#pragma once
#include <string>
#include <vector>

namespace arc {

struct ParsedCommand {
  char letter = 0;                    // lower-case command letter
  std::vector<std::string> switches;  // without the leading '-'
  std::vector<std::string> args;      // archive, files, wildcards in order
};

// True for a lead byte of a CP932 double-byte character.
inline bool IsLeadByte932(unsigned char c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }

typedef bool (*LeadByteTest)(unsigned char c);

// Parses text; on failure returns false with a reason in *error. A token
// that starts with '-' and passwordSwitch (ASCII case ignored) once its
// quotes are removed is that switch even when the quotes stand before the
// dash ("-psecret pw"): a password is never taken for a path.
bool ParseCommandText(const char* text, ParsedCommand* out, std::string* error,
                      LeadByteTest isLeadByte = [](unsigned char c) { return IsLeadByte932(c); },
                      const char* passwordSwitch = nullptr);

// True when a switch equals name (ASCII case ignored).
bool HasSwitch(const ParsedCommand& cmd, const char* name);
// The rest of the last switch that starts with prefix (ASCII case ignored),
// or nullptr when there is none.
const std::string* FindSwitchValue(const ParsedCommand& cmd, const char* prefix, std::string* value);

}  // namespace arc
