// The file system as the frame sees it. Paths are UTF-8; the Win32 layer
// (fsys_win.cpp) turns them into UTF-16 and uses the wide API, so names of
// any kind work. Every call returns true on success. When a call that opens,
// creates, writes, replaces or makes a folder fails, the layer notes the
// cause for the thread (FsLastFailure, fsfailure.h), and such a call that
// succeeds forgets it.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/fsfailure.h"
#include "common/stream.h"

namespace arc {

// Windows file attributes, as stored in the archives.
enum : uint32_t {
  kAttrReadOnly = 0x01,
  kAttrHidden = 0x02,
  kAttrSystem = 0x04,
  kAttrDirectory = 0x10,
  kAttrArchive = 0x20,
  kAttrReparse = 0x400,
};

// True for a reparse point that names another place: a symbolic link, a
// junction (the name-surrogate bit of its tag, IsReparseTagNameSurrogate), or
// one whose tag is unknown (0: Wine reports its links so). Files with other
// tags (OneDrive placeholders, deduplicated and CompactOS files) are ordinary
// files that read as any other.
inline bool IsLinkReparse(uint32_t attrib, uint32_t tag) {
  return (attrib & kAttrReparse) != 0 && (tag == 0 || (tag & 0x20000000) != 0);
}

struct FileInfo {
  bool isDir = false;
  bool isLink = false;  // a symbolic link or junction (IsLinkReparse)
  uint64_t size = 0;
  uint64_t mtime = 0;   // FILETIME: 100 ns units since 1601-01-01 UTC
  uint32_t attrib = 0;
  uint32_t reparseTag = 0;  // with kAttrReparse: the tag, 0 when unknown
};

struct DirItem {
  std::string name;  // one component
  FileInfo info;
};

class InFile : public InStream {};
class OutFile : public OutStream {
 public:
  // Sets the modification time kept when the file is closed.
  virtual void SetTime(uint64_t mtime) = 0;
  // Flushes and closes; false when the data did not reach the disk.
  virtual bool Close() = 0;
};

extern const char kPathSep;  // '\\' on Windows

bool FsStat(const std::string& path, FileInfo* info);
// The items of a folder without "." and "..", hidden and system files included.
bool FsList(const std::string& dir, std::vector<DirItem>* items);
std::unique_ptr<InFile> FsOpenRead(const std::string& path);
// Creates or overwrites a file; with exclusive, fails when anything has the
// name, a link included (it is not followed).
std::unique_ptr<OutFile> FsCreate(const std::string& path, bool exclusive);
// Creates one folder; true also when it exists as a folder.
bool FsMakeDir(const std::string& path);

// A folder held open: while it is held it can be neither renamed nor
// removed, so nobody can swap it for a link.
class HeldFolder {
 public:
  virtual ~HeldFolder() {}
};
enum class FolderHold { kHeld, kLink, kFile, kFailed };
// Creates the folder or opens the existing one and holds it. Without
// followLink a link at the name is not followed (kLink); kFile: a file has
// the name; kFailed: it cannot be made or opened.
FolderHold FsHoldFolder(const std::string& path, bool followLink, std::unique_ptr<HeldFolder>* held);
// How many threads may read or write files beside the caller's (0: none).
int FsWorkerThreads();
bool FsSetAttributes(const std::string& path, uint32_t attrib);
bool FsDelete(const std::string& path);
// Removes a folder; fails when it is not empty (or is held open).
bool FsRemoveDir(const std::string& path);
// Moves from over to, replacing to when it exists (a link at to is replaced,
// never written through); the new file takes the security descriptor and the
// attributes of the one it replaces. durable: written through to the disk
// before it returns. When it fails, from is left with no attributes, so that
// the caller can remove it.
bool FsReplace(const std::string& from, const std::string& to, bool durable);
// The absolute form of a path, without "." and ".." components: C:\... or
// \\server\share\... (the \\?\ and \\?\UNC\ forms become these). Every other
// call passes its absolute path to the wide API in the \\?\ form, so that no
// name is trimmed or taken for a device on the way.
bool FsFullPath(const std::string& path, std::string* full);
// The last component of an existing path as its folder lists it: the long
// name when the path gives the short (8.3) one. False when nothing has it.
bool FsLongName(const std::string& path, std::string* name);
// Named streams ("file:name", NTFS alternate data streams). Only volumes that
// report FILE_NAMED_STREAMS have them; elsewhere (FAT, some shares, Wine) a
// name with a colon is a file of its own or refused, so a caller asks
// FsHasNamedStreams first and touches no stream where it says false.
bool FsHasNamedStreams(const std::string& path);
// Reads up to limit bytes of the stream of path; false when there is none.
bool FsReadStream(const std::string& path, const char* stream, size_t limit, std::string* data);
// Creates or replaces the stream of an existing file, keeping the file's
// modification time; a stream not wholly written is removed.
bool FsWriteStream(const std::string& path, const char* stream, const std::string& data);
// Free bytes for the caller on the volume of path (UINT64_MAX when unknown).
uint64_t FsFreeSpace(const std::string& path);
uint64_t FsNow();  // current time as FILETIME
// FILETIME to and from the MS-DOS date and time (local time, 2 s steps) of
// ZIP and LZH headers: date in the high 16 bits, time in the low 16 bits.
uint32_t FsToDosTime(uint64_t filetime);
uint64_t FsFromDosTime(uint32_t dosTime);
// Text in the ANSI code page (932) to UTF-8 and back. Utf8ToAnsi returns
// false when some character has no ANSI form (it becomes '?').
std::string AnsiToUtf8(const std::string& ansi);
bool Utf8ToAnsi(const std::string& utf8, std::string* ansi);

}  // namespace arc
