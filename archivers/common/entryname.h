// Safe extraction names, entry selection by wildcard, and the two places where
// the frame meets the disk for archives: the temporary file that becomes the
// new archive, and the destination folder of an extraction.
#pragma once
#include <cstdint>
#include <memory>
#include <map>
#include <string>
#include <vector>

#include "common/fsys.h"
#include "common/zone.h"

namespace arc {

// Makes an entry name relative: '\' becomes '/', a UNC prefix (\\server\share\),
// a "\\?\" prefix, a drive letter and leading separators are stripped, "." and
// empty components dropped. Refused, with *reason: a ".." component, a ':' or
// a control or reserved character in what remains, a device name (CON, NUL,
// COM1, ...), or nothing left. The result is never absolute and never leaves
// the folder it is joined to. Trailing dots and blanks of a component become
// '_' (Win32 would drop them from the last component of a path only), so the
// name checked on the disk is the name written; a device name before or after
// that is refused.
bool MakeSafeEntryName(const std::string& raw, std::string* safe, std::string* reason);

// True when a wildcard of the list matches the entry's name or one of its
// folders (so that a matched folder brings its content); "*" takes everything.
// Patterns with a separator are matched against the whole name.
bool EntryMatches(const std::string& name, const std::vector<std::string>& wildcards);

// A new or updated archive: written to a temporary file in the destination's
// folder, which replaces the destination only in Commit. Destroyed without
// Commit, the temporary file is removed and the destination left as it was.
class ArchiveTarget {
 public:
  ~ArchiveTarget();
  bool Begin(const std::string& finalPath, std::string* error);
  OutFile& Stream() { return *file_; }
  bool Commit(std::string* error);
  void Abort();

 private:
  std::string final_, temp_;
  std::unique_ptr<OutFile> file_;
};

// a + b, or UINT64_MAX when the sum does not fit: sizes from an archive are
// added with this, so that a crafted pair cannot wrap to a small total.
inline uint64_t SumSizes(uint64_t a, uint64_t b) { return b > UINT64_MAX - a ? UINT64_MAX : a + b; }

// A lock around the folders an extraction has made, for when several threads
// prepare entries at once (WritePool); without one, a single thread does.
class FolderLock {
 public:
  virtual ~FolderLock() {}
  virtual void Enter() = 0;
  virtual void Leave() = 0;
};

// Holds a FolderLock (when there is one) for a scope, so that an exception
// on the way (a failed allocation) never leaves it held.
class FolderLockGuard {
 public:
  explicit FolderLockGuard(FolderLock* lock) : lock_(lock) {
    if (lock_) lock_->Enter();
  }
  ~FolderLockGuard() {
    if (lock_) lock_->Leave();
  }
  FolderLockGuard(const FolderLockGuard&) = delete;
  FolderLockGuard& operator=(const FolderLockGuard&) = delete;

 private:
  FolderLock* lock_;
};

// The destination folder of an extraction. Entry names go through
// MakeSafeEntryName; existing links on the way are never followed.
class ExtractTarget {
 public:
  // Limits of an entry name on the disk: folders deep, UTF-16 units in one
  // component (what NTFS takes) and in the whole path ("\\?\" paths).
  enum : size_t { kMaxDepth = 1024, kMaxComponent = 255, kMaxPath = 32000 };
  void SetFolderLock(FolderLock* lock) { lock_ = lock; }
  // The archive's Mark of the Web, given to every file once it is complete
  // (null: none).
  void SetZoneMarker(const ZoneMarker* marker) { zone_ = marker; }
  // Marks a complete file; called before its attributes make it read-only.
  void MarkFile(const std::string& diskPath) const {
    if (zone_) zone_->Mark(diskPath);
  }
  // Creates the folder (with missing parents) when needed.
  bool Begin(const std::string& folder, std::string* error);
  // Lets go of every folder held, then removes the folders Begin made that
  // are still empty (nothing was extracted into them), deepest first.
  void RemoveIfEmpty();
  // Creates the parent folders of a (safe) entry name, checking that none is a
  // link or a file, and gives the disk path to write. False with *reason when
  // it must not be written (also a name deeper than kMaxDepth folders or longer
  // than the disk takes). The name itself is checked by Create. Each folder
  // checked or made is held open until the target is destroyed, so that it
  // cannot be swapped for a link while the command runs.
  bool PrepareFile(const std::string& safeName, std::string* diskPath, std::string* reason);
  bool PrepareDir(const std::string& safeName, std::string* diskPath, std::string* reason);
  // False with *error when the sizes an archive declares (summed with
  // SumSizes) do not fit in the free space of the folder: a bomb stops here,
  // before anything is written, not when the disk is full.
  bool CheckFreeSpace(uint64_t need, std::string* error) const;
  // The disk path of a (safe) entry name, without touching the disk.
  std::string DiskPath(const std::string& safeName) const;
  // Opens the file for the entry's data: diskPath itself when the name is new
  // (tempPath empty), else a temporary file beside it that Place moves over
  // diskPath (an existing file, read-only or a file link, is replaced, never
  // written through). Returns kOk, kErrRefused when a link or a folder has the
  // name, or kErrWrite, with *reason. After a failure of the data call Discard.
  int Create(const std::string& diskPath, std::unique_ptr<OutFile>* file, std::string* tempPath,
             std::string* reason) const;
  bool Place(const std::string& tempPath, const std::string& diskPath) const;
  void Discard(const std::string& tempPath, const std::string& diskPath) const {
    FsDelete(tempPath.empty() ? diskPath : tempPath);
  }
  // Ends a file that Create opened: sets its time and closes it; then, when
  // result is still kOk, moves it into Place, marks it (MarkFile) and sets the
  // read-only, hidden and system bits of attrib, else removes what was written
  // (no damaged or partial file is left behind). Returns the result, with *reason for a failure here.
  int Finish(std::unique_ptr<OutFile>* file, const std::string& tempPath, const std::string& diskPath, int result,
             bool hasTime, uint64_t mtime, uint32_t attrib, std::string* reason) const;
  // Create, write and Finish for a whole file in memory; safe to call from
  // several threads at once for different paths.
  int WriteWhole(const std::string& diskPath, const void* data, size_t size, bool hasTime, uint64_t mtime,
                 uint32_t attrib, std::string* reason) const;

 private:
  bool PrepareParents(const std::string& safeName, bool withLast, std::string* reason);
  std::string root_;  // full path with a trailing separator
  std::unique_ptr<HeldFolder> rootHold_;
  std::vector<std::string> made_;  // the folders Begin created, outermost first
  // The folders checked or made by this extraction, one record per folder
  // (not per path, so that the memory grows with the names, not with the
  // square of their depth): the key is the parent's number (4 bytes) and the
  // folder's name in lower case, the value its own number.
  std::map<std::string, uint32_t> folders_;
  std::vector<std::unique_ptr<HeldFolder>> holds_;
  FolderLock* lock_ = nullptr;
  const ZoneMarker* zone_ = nullptr;
};

// Creates a folder and its missing parents; made, when given, gets the
// folders created, outermost first.
bool MakeDirs(const std::string& path, std::vector<std::string>* made = nullptr);

}  // namespace arc
