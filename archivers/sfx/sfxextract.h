// What the self-extracting stub does with its archive part: look at it and
// extract it under the frame's safe-extraction rules. No windows.h.
#pragma once
#include <cstdint>
#include <string>

#include "common/frame.h"
#include "common/fsys.h"
#include "sfx/sfxpart.h"

namespace arc {

// Reads the entry list of the archive (in at position 0 is its first byte):
// kOk with the count of files and their total size, or a result value and
// the reason in *error.
int SfxSurvey(InStream& in, SfxKind kind, uint64_t* files, uint64_t* bytes, std::string* error);

// Asked before a file that is already on the disk is replaced (a file that
// this extraction wrote itself, under a name that came twice, is replaced
// without asking).
class SfxReplaceQuestion {
 public:
  virtual ~SfxReplaceQuestion() {}
  // True to replace diskPath, false to keep it. existing: the file on the
  // disk; size and mtime (FILETIME, 0 when the archive has none): the entry's.
  virtual bool Replace(const std::string& diskPath, const FileInfo& existing, uint64_t size, uint64_t mtime) = 0;
};

// Extracts every entry into folder (created when missing) with its path,
// time and attributes. Unsafe names (absolute, "..", links) are refused and
// reported; an entry that fails its check leaves no file behind. One line per
// file and a summary go to job.out; the result is kOk or the most serious
// failure. The files get the Mark of the Web of markFrom (the program itself)
// when it has one to pass on; *unmarked tells afterwards whether some file
// could not be marked, which is no failure. An existing file is replaced only
// when ask says so (null: always); a file kept is no failure. *counts gives
// the files written and kept.
struct SfxCounts {
  uint64_t extracted = 0, kept = 0;
};
int SfxExtract(InStream& in, SfxKind kind, const std::string& folder, Job& job,
               const std::string& markFrom = std::string(), bool* unmarked = nullptr,
               SfxReplaceQuestion* ask = nullptr, SfxCounts* counts = nullptr);

}  // namespace arc
