// UTF-8 and UTF-16 conversions and the name helpers shared by the formats:
// archive entry names are kept in UTF-8 with '/' separators inside the frame.
#pragma once
#include <cstdint>
#include <string>

namespace arc {

// Invalid sequences become U+FFFD; the result is always well formed.
std::u16string Utf8ToUtf16(const std::string& s);
std::string Utf16ToUtf8(const std::u16string& s);
// Appends the UTF-8 of s to *to (at most three bytes a unit: a buffer with
// that room never moves).
void AppendUtf8(const std::u16string& s, std::string* to);
bool IsAscii(const std::string& s);
// True when s is well-formed UTF-8.
bool IsValidUtf8(const std::string& s);
// ASCII-only case folding, enough for comparing names of one archive.
std::string LowerAscii(const std::string& s);
// '*' and '?' (one character) against a name, ASCII case ignored.
bool WildcardMatch(const char* pattern, const char* name);
bool HasWildcard(const std::string& s);
// The \\?\ form of an absolute path (C:\... becomes \\?\C:\..., \\server\share\...
// becomes \\?\UNC\server\share\...), in which Win32 changes nothing: '/' becomes
// '\', "." and ".." components and empty ones are resolved here, trailing dots
// and blanks stay. A path in that form already is resolved the same way; a
// relative path comes back unchanged. With plain, the result is without the
// prefix (C:\... or \\server\share\...).
std::string LongPathForm(const std::string& path, bool plain = false);
// A path as the output shows it: without the \\?\ prefix.
inline std::string ShownPath(const std::string& path) { return LongPathForm(path, true); }
// True when LongPathForm takes path as absolute.
bool IsAbsolutePath(const std::string& path);
// The text with control characters (U+0000-001F, U+007F) and the bidi
// controls that reorder what a reader sees (U+061C, U+200E/F, U+202A-202E,
// U+2066-2069) written as \xNN or \uNNNN, so that a name from an archive
// cannot break a line of the output or disguise itself.
std::string EscapeControls(const std::string& utf8);

// The composed form (NFC) of a name as Mac OS writes it decomposed: kana
// with U+3099/U+309A, Latin letters of Latin-1 and Latin Extended-A with
// their combining accents, and Hangul syllables from their jamo. Other text is
// left as it is.
std::string ComposeNames(const std::string& utf8);
// A name in code page 437 (the original PC's, which DOS zip tools wrote) in UTF-8.
std::string Cp437ToUtf8(const std::string& bytes);

}  // namespace arc
