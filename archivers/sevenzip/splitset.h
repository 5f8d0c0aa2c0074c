// Split sets as the command names them: NAME.001, NAME.002, ... (7-Zip's
// volumes of any archive) and the split ZIP NAME.z01, NAME.z02, ..., NAME.zip
// (Info-ZIP's zip -s; the .zip is the last part and the one users name).
// No windows.h.
#pragma once
#include <string>
#include <vector>

namespace sz {

struct SplitSet {
  // Parts a set may have: 7-Zip's volumes and Info-ZIP's parts seldom come
  // near; past this, finding the parts alone (a look at each) takes long.
  enum : unsigned { kMaxParts = 1000 };
  enum Kind { kSingle, kNumbered, kZip } kind = kSingle;
  std::vector<std::string> parts;  // in order; one for a single file
  // The part that would follow the last one found (kNumbered), or that the
  // ZIP's n-th part is called.
  std::string NextName() const;
  std::string ZipPartName(unsigned n) const;  // n from 1: NAME.z01
};

// Finds the parts of the set that path starts. kOk; kErrNotArchive when path
// names a later part (the reason names the first); kErrNoInput when a part
// is missing between two that exist; kErrUnsupported when it has more than
// kMaxParts parts.
int FindSplitSet(const std::string& path, SplitSet* set, std::string* error);

}  // namespace sz
