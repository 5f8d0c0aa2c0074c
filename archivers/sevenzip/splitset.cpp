// Split sets: the names of the parts, found beside the one named.
#include "sevenzip/splitset.h"

#include <cstdio>
#include <cstdlib>

#include "common/fsys.h"
#include "common/messages.h"
#include "common/results.h"
#include "common/text.h"

namespace sz {

static bool IsFile(const std::string& path) {
  arc::FileInfo fi;
  return arc::FsStat(path, &fi) && !fi.isDir;
}

// The digits that end a name after a dot (".001"), or npos.
static size_t NumberedSuffix(const std::string& path, size_t minDigits) {
  // Walks back over the trailing digits, so i ends on the first of them: "a.001" gives 2, and a
  // prefix cut there keeps its dot.
  size_t i = path.size();
  while (i > 0 && path[i - 1] >= '0' && path[i - 1] <= '9') i--;
  if (path.size() - i < minDigits || i == 0 || path[i - 1] != '.') return std::string::npos;
  return i;
}

static std::string Numbered(const std::string& base, size_t width, unsigned n) {
  // The width is a minimum, so numbering runs on past it: width 3 gives "999", then "1000".
  char b[16];
  snprintf(b, sizeof b, "%0*u", int(width), n);
  return base + b;
}

std::string SplitSet::NextName() const {
  if (kind != kNumbered) return std::string();
  // Parts count from 1, so three parts found make the next one number 4. The set must hold at
  // least one part.
  const std::string& last = parts.back();
  size_t at = NumberedSuffix(last, 3);
  return Numbered(last.substr(0, at), last.size() - at, unsigned(parts.size() + 1));
}

std::string SplitSet::ZipPartName(unsigned n) const {
  // Reads the .zip from the end of the list and drops its last three letters: "a.zip" becomes
  // "a.z01" for n = 1.
  const std::string& zip = parts.back();
  return Numbered(zip.substr(0, zip.size() - 3) + "z", 2, n);
}

static int TooManyParts(std::string* error) {
  *error = arc::Msg<arc::kMsgTooManyParts>(unsigned(SplitSet::kMaxParts));
  return arc::kErrUnsupported;
}

int FindSplitSet(const std::string& path, SplitSet* set, std::string* error) {
  set->kind = SplitSet::kSingle;
  set->parts.assign(1, path);
  size_t at = NumberedSuffix(path, 3);
  if (at != std::string::npos) {
    std::string base = path.substr(0, at);
    size_t width = path.size() - at;
    unsigned n = unsigned(strtoul(path.c_str() + at, nullptr, 10));
    std::string first = Numbered(base, width, 1);
    if (n > 1 && IsFile(first)) {
      *error = arc::Msg<arc::kMsgLaterPart>(path, n, first);
      return arc::kErrNotArchive;
    }
    // A .000, or a later number with no first part beside it, is taken as a single file.
    if (n != 1) return arc::kOk;
    set->kind = SplitSet::kNumbered;
    for (unsigned k = 2;; k++) {
      std::string next = Numbered(base, width, k);
      if (!IsFile(next)) {
        // One name past the gap is looked at: with .001, .002 and .004, .003 is reported; if .004
        // is absent too, the set ends at .002.
        if (IsFile(Numbered(base, width, k + 1))) {
          *error = arc::Msg<arc::kMsgPartMissing>(next);
          return arc::kErrNoInput;
        }
        break;
      }
      if (k > SplitSet::kMaxParts) return TooManyParts(error);
      set->parts.push_back(next);
    }
    return arc::kOk;
  }
  std::string lower = arc::LowerAscii(path);
  // NAME.z01 and the like: a part of a split ZIP, whose name is NAME.zip.
  size_t dot = lower.find_last_of('.');
  // The length test wants a character after the z, since a bare ".z" would pass the digit search.
  if (dot != std::string::npos && dot + 3 <= lower.size() && lower[dot + 1] == 'z' &&
      lower.find_first_not_of("0123456789", dot + 2) == std::string::npos && IsFile(path.substr(0, dot) + ".zip")) {
    *error = arc::Msg<arc::kMsgZipLaterPart>(path, path.substr(0, dot) + ".zip");
    return arc::kErrNotArchive;
  }
  if (lower.size() > 4 && lower.compare(lower.size() - 4, 4, ".zip") == 0) {
    // ZipPartName needs the .zip as the last part, which set->parts lacks while it is being
    // filled.
    SplitSet zip;
    zip.parts.assign(1, path);
    if (!IsFile(zip.ZipPartName(1))) return arc::kOk;
    set->kind = SplitSet::kZip;
    set->parts.clear();
    for (unsigned k = 1; IsFile(zip.ZipPartName(k)); k++) {
      if (k + 1 > SplitSet::kMaxParts) return TooManyParts(error);  // the .zip is a part too
      set->parts.push_back(zip.ZipPartName(k));
    }
    set->parts.push_back(path);
  }
  return arc::kOk;
}

}  // namespace sz
