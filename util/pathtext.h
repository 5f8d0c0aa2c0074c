// Path and text helpers on CP932 byte strings, aware of double-byte characters.
#pragma once
#include <stdint.h>

// Flags of FindLastSeparator: the separator byte in the low 8 bits, plus one of these.
enum {
    kSepCutAfter = 0x10000,  // cut after the separator: keep the folder with its backslash
    kSepNoCut = 0x20000,     // change nothing, return the last component
};

// True for a lead byte of a double-byte character in code page 932.
inline bool IsLeadByte(unsigned char c)
{
    return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
}

char* FindLastSeparator(char* text, uint32_t flags);
char* NormalizeTrailingSeparator(char* path, int mode);
char* CopyText(char* destination, const char* source);
char* ExpandLineBreaks(char* text);

// Classifies a path by its extension (asks the file system whether it exists).
uint32_t GetExtensionTag(char* path, int mode);

// Adds the paths found in a command-line style text to the file list;
// returns how many were added.
int ParsePathList(char* text);
