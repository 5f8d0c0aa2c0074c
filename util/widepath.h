// Names outside CP932: conversions between UTF-16, CP932 and UTF-8 that never
// best-fit a character onto a look-alike, and the CP932 form of a path whose
// names CP932 cannot hold (the volume's short names).
#pragma once
#include <windows.h>

enum {
    kWidePathSize = MAX_PATH,   // UTF-16 units of a real path, terminator included
    kNoCp932Form = -2,          // a name CP932 cannot hold, and no short name for it
};

// UTF-16 to CP932 without best fit: the bytes (terminated) and their count,
// or -1 when a character has no CP932 form or the text does not fit size.
// units -1: up to the terminator.
int WideToCp932(const wchar_t* text, int units, char* out, int size);
// CP932 to UTF-16 (terminated): the units written, or -1 for bytes that are
// no CP932 text or a text that does not fit.
int Cp932ToWide(const char* text, int bytes, wchar_t* out, int size);
// UTF-16 to UTF-8 and back (terminated); -1 when it does not fit or is no such text.
int WideToUtf8(const wchar_t* text, int units, char* out, int size);
int Utf8ToWide(const char* text, int bytes, wchar_t* out, int size);
// True when every UTF-16 unit of the text has a CP932 form.
bool FitsCp932(const wchar_t* text, int units = -1);

// The CP932 path of a real path: the same text where CP932 holds it, else
// each component that CP932 cannot hold replaced by its short name, so that
// the path opens the same file. Returns the length, -1 when the path does not
// fit a path buffer, kNoCp932Form when a component has no short name (or
// none that CP932 holds). out has kPathSize bytes.
int Cp932PathOf(const wchar_t* path, char* out);
// The real path of a CP932 path: each short-name component that stands for a
// name CP932 cannot hold becomes that long name; every other component stays
// as written. Returns the units written, or -1. out has kWidePathSize units.
int RealPathOf(const char* path, wchar_t* out);

// A name for a new file made from a real name: every character CP932 has is
// kept, every other one becomes "_". Returns the bytes written (terminated).
int Cp932NameOf(const wchar_t* name, int units, char* out, int size);

// The short-name query (GetShortPathNameW); tests put a volume without short
// names in its place.
typedef DWORD (WINAPI* ShortPathNameProc)(LPCWSTR longPath, LPWSTR shortPath, DWORD size);
extern ShortPathNameProc shortPathName;
