// UTF-8 and UTF-16 conversions and the name helpers shared by the formats:
// archive entry names are kept in UTF-8 with '/' separators inside the frame.
#pragma once
#include <cstdint>
#include <string>

namespace arc {

// Invalid sequences become U+FFFD; the result is always well formed.
std::u16string Utf8ToUtf16(const std::string& s);
std::string Utf16ToUtf8(const std::u16string& s);
bool IsAscii(const std::string& s);
// True when s is well-formed UTF-8.
bool IsValidUtf8(const std::string& s);
// ASCII-only case folding, enough for comparing names of one archive.
std::string LowerAscii(const std::string& s);
// '*' and '?' (one character) against a name, ASCII case ignored.
bool WildcardMatch(const char* pattern, const char* name);
bool HasWildcard(const std::string& s);

}  // namespace arc
