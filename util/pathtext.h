// Path and text helpers on CP932 byte strings, aware of double-byte characters.
// Everything declared here but GetExtensionTag, ParsePathList and
// WorkFolderScratch is plain byte work in pathtext.cpp, without windows.h, so
// that file also builds natively (for fuzzing); the Win32 parts are in pathfiles.cpp.
#pragma once
#include <stddef.h>
#include <stdint.h>

// Flags of FindLastSeparator: the separator byte in the low 8 bits, plus one of these.
enum {
    kSepCutAfter = 0x10000,  // cut after the separator: keep the folder with its backslash
    kSepNoCut = 0x20000,     // change nothing, return the last component
};

enum { kPathLimit = 259 };   // bytes of a path before its terminator

// True for a lead byte of a double-byte character in code page 932.
inline bool IsLeadByte(unsigned char c)
{
    return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
}

// The last separator of a text, stepping over double-byte characters; see kSep*.
char* FindLastSeparator(char* text, uint32_t flags);
// Adds or removes one trailing backslash; mode 0, positive or negative.
char* NormalizeTrailingSeparator(char* path, int mode);
// 1 when the path ends with a real backslash (not a trail byte 0x5C).
int EndsWithSeparator(const char* path);
// Copies source to destination and returns the terminator written. Without a
// destination the copy follows the work folder in the scratch buffer, and is
// cut (at a character boundary) where that buffer ends.
char* CopyText(char* destination, const char* source);
// The same for a real (UTF-16) text: copies it whole (the texts may
// overlap) and returns its end.
wchar_t* CopyText(wchar_t* destination, const wchar_t* source);
// The length of either kind of text, for code written once for both.
size_t TextLength(const char* text);
size_t TextLength(const wchar_t* text);
// Every LF not preceded by CR becomes CR LF, in place; returns the new end.
char* ExpandLineBreaks(char* text);

// The extension tag of the last bytes of a path (no file-system query):
// `none` when there is no extension; with cut, the dot becomes the terminator.
uint32_t ReadExtensionTag(char* path, int cut, uint32_t none);

// Finds the paths of a command-line style text by their start patterns (a
// drive letter and colon before a backslash, or a double backslash after a
// blank, a quote, a symbol or a digit). For each path, found(start, end, data)
// gets its byte offsets, trailing blanks and quotes already left out; a path
// may be empty or longer than a path buffer, the receiver decides. Returns how
// many paths were reported.
int FindPathSpans(const char* text, void (*found)(size_t start, size_t end, void* data), void* data);

// The path helpers of pathtext.h for real (UTF-16) paths, with the same
// rules: a backslash is always a separator here, since no UTF-16 unit of
// another character is one.
wchar_t* FindLastSeparator(wchar_t* text, uint32_t flags);
wchar_t* NormalizeTrailingSeparator(wchar_t* path, int mode);
int EndsWithSeparator(const wchar_t* path);
// The tag of an extension of one to four units in the last five: its ASCII
// letters folded to lower case, as the CP932 tag has them; an extension with
// other characters gives kOtherExtensionTag, which names no format.
uint32_t ReadExtensionTag(wchar_t* path, int cut, uint32_t none);
enum : uint32_t { kOtherExtensionTag = 0xFFFFFFFEu };

// ---- Win32 layer (pathfiles.cpp) ----

// Classifies a path by its extension (asks the file system whether it exists).
uint32_t GetExtensionTag(char* path, int mode);
uint32_t GetExtensionTag(wchar_t* path, int mode);
// Adds the paths found in a command-line style text to the file list;
// returns how many were added. The text is unchanged afterwards.
int ParsePathList(char* text);
// The same for a UTF-16 text, whose paths are added by their real names.
int ParseWidePathList(const wchar_t* text);
// Copies the work folder into the scratch buffer; returns its end and, in
// room, how many bytes the buffer has left there (terminator included).
char* WorkFolderScratch(size_t* room);
