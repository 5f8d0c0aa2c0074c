// A self-extracting program's own file: the archive part after the program
// image is found or not, an LZH part is measured, surveyed and extracted into
// an in-memory folder. Whatever the bytes, nothing is created outside the
// extraction folder and no name there holds a part that leaves it.
#include <cstdlib>
#include <string>

#include "sfx/sfxextract.h"
#include "sfx/sfxpart.h"
#include "support/fuzzsupport.h"
#include "support/memfs.h"

static const char kFolder[] = "C:\\out";

static bool Inside(const std::string& path, bool, void*) {
  if (path == kFolder) return true;
  if (path.compare(0, sizeof kFolder, std::string(kFolder) + "\\") != 0) abort();
  std::string rest = path.substr(sizeof kFolder);
  fuzz::RequireSafeParts(rest);
  return true;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::BytesFile whole(data, size);
  uint64_t offset = 0;
  arc::SfxKind kind = arc::SfxKind::kNone;
  bool found = arc::SfxFindPart(whole, &offset, &kind);
  if (!found) {
    // Not a program with an archive after it: read the bytes as an LZH
    // archive of their own, which the stub's reader also meets.
    offset = 0;
    kind = arc::SfxKind::kLzh;
  }
  if (offset > size) abort();
  std::string error;
  if (kind == arc::SfxKind::kLzh) {
    uint64_t length = 0;
    bool hasEnd = false;
    if (arc::SfxLzhLength(whole, offset, &length, &hasEnd, &error) && offset + length + hasEnd > size) abort();
  }
  fuzz::BytesFile part(data + offset, size - size_t(offset));
  uint64_t files = 0, bytes = 0;
  fuzz::CheckResult(arc::SfxSurvey(part, kind, &files, &bytes, &error));
  part.Seek(0);
  arc::MemFsReset();
  fuzz::QuietJob q;
  fuzz::CheckResult(arc::SfxExtract(part, kind, kFolder, q.job));
  arc::MemFsForEach(Inside, nullptr);
  return 0;
}
