// The file list's entries. The list box is a Unicode one and holds each
// entry's real name, as Explorer shows it; every part of the program that
// works on CP932 paths reads an entry's CP932 form, in which a name CP932
// cannot hold is the volume's short name.
#pragma once
#include "util/widepath.h"

// Adds an entry by its real path, at index `at` (-1: at the end). Returns its
// index, or a negative value when it was not added.
int AddEntryW(const wchar_t* path, int at = -1);
// Adds an entry given as a CP932 path (a work file, a list text, the command
// line): short names that stand for names CP932 cannot hold are shown by
// their long names; the other components stay as written.
int AddEntryA(const char* path, int at = -1);
// The real path of entry i into out (kWidePathSize units). Returns its
// length, or -1 when there is no such entry or it does not fit.
int ReadEntryW(int i, wchar_t* out);
// The CP932 path of entry i into out (kPathSize bytes). Returns its length;
// -1 when there is no such entry or its path does not fit a path buffer;
// kNoCp932Form when a name of it has neither a CP932 form nor a short name
// (out then holds its real name with "_" for what CP932 lacks, for messages).
int ReadEntryA(int i, char* out);
