// The byte layout of work files: the head, the string sections and the path
// of a work file. Plain byte work without windows.h, so that the reader also
// builds natively (for fuzzing); workfile.cpp does the files and windows.
#pragma once
#include <stddef.h>
#include <stdint.h>

enum {
    kWorkMagicSize = 16,
    kWorkHeadSize = 600,      // magic and the 584-byte settings block
    kWorkMarkerSize = 10,     // "StartList" and "EndOfList" with their zero byte
    kWorkEntryLimit = 259,    // bytes of an entry taken from a file
    kWorkNameLimit = 51,      // bytes of a work-file name
};

extern const char kWorkMagic[kWorkMagicSize];      // "R.T.ProgQuorbel" and a zero
extern const char kWorkStartMarker[kWorkMarkerSize];
extern const char kWorkEndMarker[kWorkMarkerSize];

// 1 when the first 16 bytes carry the magic: bytes 0-3 "R.T." and 8-11 "Quor"
// (the others are not compared). Fewer than 12 bytes never match.
int IsWorkMagic(const unsigned char* head, size_t length);

// Walks the string sections of the data after the head. The data need not
// end with a zero byte: a last string without one ends at the data's end.
struct SectionCursor {
    const char* data;
    size_t size;
    size_t position;
};

// Starts at the first byte; a leading "StartList" string (the data begins
// with "Star") is passed over.
void StartSections(SectionCursor* cursor, const char* data, size_t size);

// The next string of the current section: 1 with its start and its length
// (bytes up to its zero or the data's end), or 0 when the section has ended,
// either at a string that begins with "EndOfLis" (which is passed over
// whole) or at the end of the data.
int NextSectionString(SectionCursor* cursor, const char** text, size_t* length);

// The length to keep of a text so that it fits `limit` bytes without cutting
// a double-byte character in two.
size_t FitTextLength(const char* text, size_t length, size_t limit);

// Forms the full path of a work file in `out` (at least limit + 1 bytes): an
// absolute path (":\" as its second and third bytes, or two leading
// backslashes) is used as given, any other is appended to workFolder; ".QBQ"
// is appended unless the path ends with it in any letter case. Returns the
// length, or 0 when the path is empty or the result would exceed `limit`
// bytes (nothing is cut). *relative is set to 1 for a relative path.
size_t FormWorkPath(char* out, size_t limit, const char* path, const char* workFolder, int* relative);

// Splits a full path at its last backslash (stepping over double-byte
// characters): the folder with its backslash goes to folder (limit + 1
// bytes), the name without the extension that begins at its last dot to
// name (nameLimit + 1 bytes, cut at a character boundary when longer).
void SplitWorkPath(const char* path, char* folder, size_t limit, char* name, size_t nameLimit);

// 1 when two texts are equal without regard to ASCII letter case.
int SameTextIgnoringCase(const char* a, const char* b);

// How a list text file is written: a byte-order mark of UTF-8 or UTF-16
// (little or big endian) says so; without one, a text that is valid UTF-8
// and not plain ASCII is UTF-8, and any other is CP932.
enum class ListTextEncoding { Cp932, Utf8, Utf16LE, Utf16BE };
// The encoding of the data and, in *skip, the bytes of its byte-order mark.
ListTextEncoding DetectListTextEncoding(const unsigned char* data, size_t size, size_t* skip);
// 1 when the bytes are valid UTF-8 (no overlong forms, no surrogates, nothing
// above U+10FFFF); *ascii becomes 1 when all of them are below 0x80.
int IsValidUtf8(const unsigned char* data, size_t size, int* ascii);
