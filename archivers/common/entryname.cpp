// Safe entry names, wildcard selection of entries, archive and extraction targets.
#include "common/entryname.h"

#include <cstdio>
#include <string>

#include "common/messages.h"
#include "common/output.h"
#include "common/results.h"
#include "common/text.h"
#include "common/zone.h"

namespace arc {

static std::vector<std::string> SplitParts(const std::string& s) {
  std::vector<std::string> parts;
  std::string cur;
  for (char c : s) {
    if (c == '/' || c == '\\') {
      parts.push_back(cur);
      cur.clear();
    } else {
      cur.push_back(c);
    }
  }
  parts.push_back(cur);
  return parts;
}

static bool IsDeviceName(const std::string& part) {
  std::string stem = LowerAscii(part.substr(0, part.find('.')));
  while (!stem.empty() && stem.back() == ' ') stem.pop_back();
  static const char* const kNames[] = {"con", "prn", "aux", "nul", "conin$", "conout$"};
  for (const char* n : kNames)
    if (stem == n) return true;
  if (stem.size() < 4 || (stem.compare(0, 3, "com") != 0 && stem.compare(0, 3, "lpt") != 0)) return false;
  std::string digit = stem.substr(3);
  // COM1 to COM9 and LPT1 to LPT9, also with the superscript digits
  // U+00B9, U+00B2 and U+00B3 (UTF-8 C2 B9, C2 B2, C2 B3), which Windows
  // takes for 1, 2 and 3 here.
  if (digit.size() == 1) return digit[0] >= '0' && digit[0] <= '9';
  return digit == "\xc2\xb9" || digit == "\xc2\xb2" || digit == "\xc2\xb3";
}

bool MakeSafeEntryName(const std::string& raw, std::string* safe, std::string* reason) {
  std::string s = raw;
  for (char& c : s)
    if (c == '\\') c = '/';
  // "//?/" and "//./" prefixes, then a UNC server and share.
  if (s.compare(0, 4, "//?/") == 0 || s.compare(0, 4, "//./") == 0) {
    s = s.substr(4);
    if (LowerAscii(s.substr(0, 4)) == "unc/") s = "//" + s.substr(4);
  }
  if (s.compare(0, 2, "//") == 0) {
    size_t server = s.find('/', 2);
    size_t share = server == std::string::npos ? server : s.find('/', server + 1);
    s = share == std::string::npos ? std::string() : s.substr(share + 1);
  }
  if (s.size() >= 2 && s[1] == ':' && ((s[0] >= 'a' && s[0] <= 'z') || (s[0] >= 'A' && s[0] <= 'Z')))
    s = s.substr(2);
  std::string out;
  for (const std::string& part : SplitParts(s)) {
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      *reason = Msg<kMsgReasonDotDot>();
      return false;
    }
    // Win32 drops trailing dots and blanks, so ".. " or "... " could name the
    // parent folder, and " " the folder itself.
    if (part.find_first_not_of(". ") == std::string::npos) {
      *reason = Msg<kMsgReasonDotsBlanks>();
      return false;
    }
    for (unsigned char c : part) {
      if (c == ':') {
        *reason = Msg<kMsgReasonColon>();
        return false;
      }
      if (c < 0x20 || c == '*' || c == '?' || c == '"' || c == '<' || c == '>' || c == '|') {
        *reason = Msg<kMsgReasonBadChar>();
        return false;
      }
    }
    // Win32 drops them from the last component of a path but keeps them in
    // the others, so "x " would be checked as "x" and then written through as
    // "x ". They become '_': the name checked is the name used.
    std::string safePart = part;
    for (size_t k = safePart.size(); k > 0 && (safePart[k - 1] == '.' || safePart[k - 1] == ' '); k--)
      safePart[k - 1] = '_';
    if (IsDeviceName(part) || IsDeviceName(safePart)) {
      *reason = Msg<kMsgReasonDevice>();
      return false;
    }
    if (!out.empty()) out += '/';
    out += safePart;
  }
  if (out.empty()) {
    *reason = Msg<kMsgReasonEmptyName>();
    return false;
  }
  *safe = out;
  return true;
}

bool EntryMatches(const std::string& name, const std::vector<std::string>& wildcards) {
  if (wildcards.empty()) return true;
  std::vector<std::string> parts = SplitParts(name);
  for (std::string w : wildcards) {
    for (char& c : w)
      if (c == '\\') c = '/';
    if (w.find('/') != std::string::npos) {
      while (!w.empty() && w[0] == '/') w.erase(0, 1);
      if (WildcardMatch(w.c_str(), name.c_str())) return true;
      std::string prefix;
      for (size_t i = 0; i + 1 < parts.size(); i++) {
        prefix += (i ? "/" : "") + parts[i];
        if (WildcardMatch(w.c_str(), prefix.c_str())) return true;
      }
      continue;
    }
    for (const std::string& p : parts)
      if (WildcardMatch(w.c_str(), p.c_str())) return true;
  }
  return false;
}

static bool IsSep(char c) { return c == '\\' || c == '/'; }

bool MakeDirs(const std::string& path, std::vector<std::string>* made) {
  FileInfo fi;
  if (FsStat(path, &fi)) return fi.isDir;
  std::string p = path;
  while (!p.empty() && IsSep(p.back())) p.pop_back();
  size_t cut = p.find_last_of("\\/");
  if (cut != std::string::npos && cut > 0) {
    std::string parent = p.substr(0, cut);
    if (!(parent.size() == 2 && parent[1] == ':') && !MakeDirs(parent, made)) return false;
  }
  if (!FsMakeDir(p)) return false;
  if (made) made->push_back(p);
  return true;
}

ArchiveTarget::~ArchiveTarget() { Abort(); }

bool ArchiveTarget::Begin(const std::string& finalPath, std::string* error) {
  final_ = finalPath;
  size_t cut = finalPath.find_last_of("\\/");
  std::string dir = cut == std::string::npos ? std::string() : finalPath.substr(0, cut + 1);
  uint64_t seed = FsNow();
  for (int i = 0; i < 100 && !file_; i++) {
    char name[40];
    snprintf(name, sizeof name, "~arc%08x.tmp", unsigned((seed >> 4) + i * 7919u));
    temp_ = dir + name;
    file_ = FsCreate(temp_, true);
    // Only a name taken already is worth another try.
    if (!file_ && FsLastFailure().fault != FsFault::kOther) break;
  }
  if (!file_) {
    temp_.clear();
    *error = WithFsReason(Msg<kMsgNoTempFile>(finalPath));
    return false;
  }
  return true;
}

bool ArchiveTarget::Commit(std::string* error) {
  bool ok = file_ && file_->Close();
  file_.reset();
  // The file replaced keeps its Mark of the Web: an archive updated in place
  // is still the one that was downloaded, and what is extracted from it later
  // must still warn. (A failure to copy the mark is not the archive's failure.)
  if (ok) {
    ZoneMarker mark;
    if (mark.Begin(final_, temp_)) mark.Mark(temp_);
  }
  if (ok) ok = FsReplace(temp_, final_, true);
  if (!ok) {
    *error = WithFsReason(Msg<kMsgCannotWrite>(final_));
    Abort();
    return false;
  }
  temp_.clear();
  return true;
}

void ArchiveTarget::Abort() {
  file_.reset();
  if (!temp_.empty()) FsDelete(temp_);
  temp_.clear();
}

bool ExtractTarget::Begin(const std::string& folder, std::string* error) {
  std::string full;
  if (!FsFullPath(folder, &full)) {
    *error = Msg<kMsgBadDestFolder>(folder);
    return false;
  }
  FileInfo fi;
  if (FsStat(full, &fi) && fi.isDir) {
    // an existing destination that is itself a link is used as it is: the user named it
  } else if (!MakeDirs(full, &made_)) {
    *error = WithFsReason(Msg<kMsgCannotCreateFolder>(full));
    return false;
  }
  // The destination itself is held too (following a link there: the user named it).
  if (FsHoldFolder(full, true, &rootHold_) != FolderHold::kHeld) {
    *error = WithFsReason(Msg<kMsgCannotOpenFolder>(full));
    return false;
  }
  // Every path of the extraction is in the \\?\ form, which the file system
  // takes as it stands: the name checked is the name written.
  root_ = LongPathForm(full);
  if (!IsSep(root_.back())) root_ += kPathSep;
  return true;
}

void ExtractTarget::RemoveIfEmpty() {
  holds_.clear();
  folders_.clear();
  rootHold_.reset();
  for (size_t i = made_.size(); i-- > 0;)
    if (!FsRemoveDir(made_[i])) break;
  made_.clear();
}

// UTF-16 units of a UTF-8 text.
static size_t Utf16Length(const std::string& s) {
  size_t n = 0;
  for (unsigned char c : s) n += (c & 0xC0) != 0x80 ? (c >= 0xF0 ? 2 : 1) : 0;
  return n;
}

static_assert(ExtractTarget::kMaxDepth == 1024 && ExtractTarget::kMaxComponent == 255, "the messages name the limits");

bool ExtractTarget::PrepareParents(const std::string& safeName, bool withLast, std::string* reason) {
  size_t depth = 1;
  for (char c : safeName) depth += IsSep(c);
  if (depth > kMaxDepth) {
    *reason = Msg<kMsgReasonNameTooDeep>();
    return false;
  }
  if (Utf16Length(root_) + Utf16Length(safeName) > kMaxPath) {
    *reason = Msg<kMsgReasonPathTooLong>();
    return false;
  }
  std::vector<std::string> parts = SplitParts(safeName);
  for (const std::string& part : parts) {
    if (Utf16Length(part) > kMaxComponent) {
      *reason = Msg<kMsgReasonPartTooLong>();
      return false;
    }
  }
  size_t count = withLast ? parts.size() : parts.size() - 1;
  std::string p = root_;
  uint32_t parent = 0;  // the root
  for (size_t i = 0; i < count; i++) {
    p += parts[i];
    std::string key(reinterpret_cast<const char*>(&parent), sizeof parent);
    key += LowerAscii(parts[i]);
    // Folders checked or made by this extraction are not checked again; each
    // check is a round trip to the file system (slow under Wine). They are
    // held, so they are still what was checked.
    bool known;
    {
      FolderLockGuard guard(lock_);
      auto it = folders_.find(key);
      known = it != folders_.end();
      if (known) parent = it->second;
    }
    if (known) {
      p += kPathSep;
      continue;
    }
    // Created or opened without following a link at the name, then held.
    std::unique_ptr<HeldFolder> held;
    switch (FsHoldFolder(p, false, &held)) {
      case FolderHold::kHeld:
        break;
      case FolderHold::kLink:
        *reason = Msg<kMsgReasonFolderLink>();
        return false;
      case FolderHold::kFile:
        *reason = Msg<kMsgReasonFileForFolder>();
        return false;
      default:
        *reason = AddFsReason(Msg<kMsgReasonNoFolder>(), FsLastFailure());
        return false;
    }
    {
      FolderLockGuard guard(lock_);
      holds_.reserve(holds_.size() + 1);  // a folder known is always a folder held
      auto added = folders_.insert(std::make_pair(key, uint32_t(folders_.size() + 1)));
      parent = added.first->second;
      if (added.second) holds_.push_back(std::move(held));  // else another writer holds it already
    }
    p += kPathSep;
  }
  return true;
}

bool ExtractTarget::CheckFreeSpace(uint64_t need, std::string* error) const {
  uint64_t space = FsFreeSpace(root_);
  if (need <= space) return true;
  FsFailure full;
  full.fault = FsFault::kDiskFull;
  *error = AddFsReason(Msg<kMsgNoFreeSpace>(SizeText(need), ShownPath(root_)), full, need - space);
  return false;
}

std::string ExtractTarget::DiskPath(const std::string& safeName) const {
  std::string p = root_;
  for (char c : safeName) p += IsSep(c) ? kPathSep : c;
  return p;
}

bool ExtractTarget::PrepareFile(const std::string& safeName, std::string* diskPath, std::string* reason) {
  if (!PrepareParents(safeName, false, reason)) return false;
  *diskPath = DiskPath(safeName);
  return true;
}

bool ExtractTarget::PrepareDir(const std::string& safeName, std::string* diskPath, std::string* reason) {
  if (!PrepareParents(safeName, true, reason)) return false;
  *diskPath = DiskPath(safeName);
  return true;
}

int ExtractTarget::Create(const std::string& diskPath, std::unique_ptr<OutFile>* file, std::string* tempPath,
                          std::string* reason) const {
  // A new name is created exclusively, which never follows a link: the common
  // case costs one call. An existing one is checked, then replaced in Place by
  // a rename of a new file beside it: a rename replaces a file link itself
  // instead of writing through it (Wine reports no link on files, and its
  // DeleteFile removes the link's target).
  tempPath->clear();
  *file = FsCreate(diskPath, true);
  if (*file) return kOk;
  FileInfo fi;
  if (FsStat(diskPath, &fi)) {
    if (fi.isLink) {
      *reason = Msg<kMsgReasonLinkExists>();
      return kErrRefused;
    }
    if (fi.isDir) {
      *reason = Msg<kMsgReasonFolderExists>();
      return kErrRefused;
    }
  }
  size_t cut = diskPath.find_last_of("\\/");
  std::string dir = cut == std::string::npos ? std::string() : diskPath.substr(0, cut + 1);
  uint64_t seed = FsNow();
  for (int i = 0; i < 100; i++) {
    char name[40];
    snprintf(name, sizeof name, "~ext%08x.tmp", unsigned((seed >> 4) + i * 7919u));
    *tempPath = dir + name;
    *file = FsCreate(*tempPath, true);
    if (*file) return kOk;
    if (FsLastFailure().fault != FsFault::kOther) break;  // another name fails the same way
  }
  tempPath->clear();
  *reason = AddFsReason(Msg<kMsgReasonCannotCreateFile>(), FsLastFailure());
  return kErrWrite;
}

bool ExtractTarget::Place(const std::string& tempPath, const std::string& diskPath) const {
  if (tempPath.empty()) return true;  // written in place: it was a new name
  if (FsReplace(tempPath, diskPath, false)) return true;
  FileInfo fi;
  if (FsStat(diskPath, &fi) && !fi.isDir && (fi.attrib & kAttrReadOnly)) {
    FsSetAttributes(diskPath, fi.attrib & ~kAttrReadOnly);
    if (FsReplace(tempPath, diskPath, false)) return true;
  }
  FsDelete(tempPath);  // (the cause of the failed replace stays noted)
  return false;
}

int ExtractTarget::Finish(std::unique_ptr<OutFile>* file, const std::string& tempPath, const std::string& diskPath,
                          int result, bool hasTime, uint64_t mtime, uint32_t attrib, std::string* reason) const {
  // A write of the caller's that failed says why (noted on this thread).
  if (result == kErrWrite) *reason = AddFsReason(*reason, FsLastFailure());
  if (hasTime) (*file)->SetTime(mtime);
  if (!(*file)->Close() && result == kOk) {
    result = kErrWrite;
    *reason = AddFsReason(Msg<kMsgReasonCannotWriteFile>(), FsLastFailure());
  }
  file->reset();
  if (result != kOk) {
    Discard(tempPath, diskPath);
  } else if (!Place(tempPath, diskPath)) {
    result = kErrWrite;
    *reason = AddFsReason(Msg<kMsgReasonCannotReplace>(), FsLastFailure());
  } else {
    MarkFile(diskPath);
    if (attrib & (kAttrReadOnly | kAttrHidden | kAttrSystem)) FsSetAttributes(diskPath, attrib);
  }
  return result;
}

int ExtractTarget::WriteWhole(const std::string& diskPath, const void* data, size_t size, bool hasTime,
                              uint64_t mtime, uint32_t attrib, std::string* reason) const {
  std::unique_ptr<OutFile> file;
  std::string temp;
  int r = Create(diskPath, &file, &temp, reason);
  if (r != kOk) return r;
  if (!file->Write(data, size)) {
    r = kErrWrite;
    *reason = Msg<kMsgReasonCannotWriteFile>();
  }
  return Finish(&file, temp, diskPath, r, hasTime, mtime, attrib, reason);
}

}  // namespace arc
