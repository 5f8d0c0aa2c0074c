// The extraction plan both libraries follow: which entries of an archive the
// x command writes, which it refuses and why, and what the writes need on the
// disk; then the destination folder, made only once the plan (and the
// library's own checks, such as the password) has passed.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "common/entryname.h"
#include "common/zone.h"

namespace arc {

// An entry of the archive as the plan sees it.
struct PlanEntry {
  std::string name;        // UTF-8 as stored, '/' or '\' separators, not yet made safe
  bool nameKnown = true;   // false: a sound header whose name could not be read
  bool isDir = false;
  bool isLink = false;     // a symbolic link or other reparse point: never created
  std::string linkTarget;  // as stored, when the format keeps it apart from the data
  uint64_t size = 0;       // declared size of the data
};

enum class PlanStep {
  kSkip,    // not asked for by the wildcards, or a folder entry for the destination itself
  kRefuse,  // asked for, but never written: reason says why
  kFolder,  // a folder to make, at safeName
  kFile,    // a file to write, at safeName
};

struct PlannedEntry {
  PlanStep step = PlanStep::kSkip;
  std::string safeName;  // kFolder and kFile; also a refused link with a safe name
  std::string reason;    // kRefuse; empty for an unknown name, which the library names itself
};

struct ExtractPlan {
  std::vector<PlannedEntry> entries;  // one per entry, in archive order
  size_t files = 0, folders = 0, refused = 0;
  size_t macLeftOut = 0;  // __MACOSX/ entries and .DS_Store files asked for but skipped
  uint64_t need = 0;  // declared sizes of the files, summed with SumSizes
};

// The plan for entries under wildcards (none: every entry). Only what the
// wildcards ask for is refused: a name matched before it is made safe (so
// "../x.txt" is refused under "*" or "x.txt" but not under "y.txt"), a link
// matched by its safe name; an entry whose name is unknown only when the
// wildcards take every name. A folder entry named "." or "" (nothing but dots
// that are not ".." and separators) is the destination, there already:
// skipped, not refused.
//
// Names are written composed (ComposeNames: a Mac's decomposed が becomes
// が), unless the composed name is another entry's name: then both keep
// theirs. Without keepMac, what a Mac adds beside the files (the AppleDouble
// files under __MACOSX/, the Finder's .DS_Store) is skipped and counted.
ExtractPlan PlanExtraction(const std::vector<PlanEntry>& entries, const std::vector<std::string>& wildcards,
                           bool keepMac = false);

// The switch of both libraries' x that keeps the Mac's side files.
extern const char* const kKeepMacSwitch;

// True when wildcards were given and not one entry matched them.
bool MatchesNothing(const ExtractPlan& plan, const std::vector<std::string>& wildcards);

// True for the Mac's side files: a name under __MACOSX/, or a .DS_Store file.
bool IsMacSideFile(const std::string& name);

// True when the folder entry's name stands for the folder extracted into.
bool NamesDestination(bool isDir, const std::string& name);

// True when the wildcards take every name, whatever it is (none, or one of
// nothing but '*').
bool TakesEverything(const std::vector<std::string>& wildcards);

// Makes the destination folder and gets it ready: creates it (with missing
// parents), gives it the archive's Mark of the Web (markZone; zone then marks
// every file), and checks that need fits in its free space. Called after the
// plan, so that a command that stops at its checks leaves no new folder.
// False with *error (the command's failure line, result kErrWrite).
bool BeginExtraction(const std::string& archive, const std::string& folder, bool markZone, uint64_t need,
                     ExtractTarget* target, ZoneMarker* zone, std::string* error);

}  // namespace arc
