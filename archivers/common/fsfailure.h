// Why a file system call failed, in words the user can act on. The file
// system layer (fsys_win.cpp, or the memory file system of the native tests)
// notes the cause of each failed call that opens, creates, writes, replaces
// or makes a folder, on the thread that made it, and forgets it when such a
// call succeeds; the code that reports the failure adds the cause to its line
// with WithFsReason. Portable: no windows.h.
#pragma once
#include <cstdint>
#include <string>

namespace arc {

enum class FsFault : uint8_t {
  kNone,          // nothing failed, or the cause was reported already
  kOther,         // a cause with no text of its own (the line stays as it was)
  kReadOnly,      // a read-only file, drive or medium
  kAccessDenied,  // the user may not write there
  kDiskFull,      // no free space left on the volume (or the quota is used up)
  kPathTooLong,   // the path or one of its names is longer than the disk takes
  kInUse,         // another program has the file open
};

struct FsFailure {
  FsFault fault = FsFault::kNone;
  uint32_t code = 0;  // the system's error code (Win32), 0 when none
};

// Kept per thread by the file system layer (fsys_win.cpp: a TLS slot, as the
// extraction's writer threads create and write files at once).
void FsNoteFailure(FsFault fault, uint32_t code);
// The cause of this thread's last failed call (kNone after a success or a report).
FsFailure FsLastFailure();
void FsClearFailure();
inline void FsNoteSuccess() { FsClearFailure(); }

// The cause and what to do about it, one sentence each, in the current
// language; empty for kNone and kOther. needed: for a full disk, the bytes
// that would still have to be freed (UINT64_MAX: not known).
std::string FsReasonText(const FsFailure& failure, uint64_t needed = UINT64_MAX);
// line, then ": " and the cause of this thread's last failure when it has a
// text; the failure counts as reported (FsLastFailure is kNone after it).
std::string WithFsReason(const std::string& line, uint64_t needed = UINT64_MAX);
// The same for the reason of one file among many (an extraction's line per
// file): the failure stays noted, so that the command's closing line can say
// it too.
std::string AddFsReason(const std::string& reason, const FsFailure& failure, uint64_t needed = UINT64_MAX);
// The failure line of a command: for a result of a failed create or write
// (kErrWrite), or of a file another program holds open (kErrOpen), the line
// WithFsReason gives; else the line as it is.
std::string WithFsReasonFor(int result, const std::string& line);
// A size for people, rounded up: "0.5 KB", "3.1 KB", "2.9 MB", "1.2 GB".
std::string ShortSize(uint64_t bytes);

}  // namespace arc
