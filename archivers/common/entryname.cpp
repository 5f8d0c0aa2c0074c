// Safe entry names, wildcard selection of entries, archive and extraction targets.
#include "common/entryname.h"

#include <cstdio>

#include "common/messages.h"
#include "common/results.h"
#include "common/text.h"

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
  if (stem.size() == 4 && (stem.compare(0, 3, "com") == 0 || stem.compare(0, 3, "lpt") == 0) &&
      stem[3] >= '0' && stem[3] <= '9')
    return true;
  return false;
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
    if (IsDeviceName(part)) {
      *reason = Msg<kMsgReasonDevice>();
      return false;
    }
    if (!out.empty()) out += '/';
    out += part;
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

bool MakeDirs(const std::string& path) {
  FileInfo fi;
  if (FsStat(path, &fi)) return fi.isDir;
  std::string p = path;
  while (!p.empty() && IsSep(p.back())) p.pop_back();
  size_t cut = p.find_last_of("\\/");
  if (cut != std::string::npos && cut > 0) {
    std::string parent = p.substr(0, cut);
    if (!(parent.size() == 2 && parent[1] == ':') && !MakeDirs(parent)) return false;
  }
  return FsMakeDir(p);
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
  }
  if (!file_) {
    temp_.clear();
    *error = Msg<kMsgNoTempFile>(finalPath);
    return false;
  }
  return true;
}

bool ArchiveTarget::Commit(std::string* error) {
  bool ok = file_ && file_->Close();
  file_.reset();
  if (ok) ok = FsReplace(temp_, final_, true);
  if (!ok) {
    *error = Msg<kMsgCannotWrite>(final_);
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
  } else if (!MakeDirs(full)) {
    *error = Msg<kMsgCannotCreateFolder>(full);
    return false;
  }
  if (!IsSep(full.back())) full += kPathSep;
  root_ = full;
  return true;
}

bool ExtractTarget::Made(const std::string& key) {
  if (lock_) lock_->Enter();
  bool made = madeDirs_.count(key) != 0;
  if (lock_) lock_->Leave();
  return made;
}

void ExtractTarget::NoteMade(const std::string& key) {
  if (lock_) lock_->Enter();
  madeDirs_.insert(key);
  if (lock_) lock_->Leave();
}

bool ExtractTarget::PrepareParents(const std::vector<std::string>& parts, size_t count, std::string* reason) {
  std::string p = root_;
  for (size_t i = 0; i < count; i++) {
    p += parts[i];
    // Folders checked or made by this extraction are not checked again; each
    // check is a round trip to the file system (slow under Wine).
    std::string key = LowerAscii(p);
    if (Made(key)) {
      p += kPathSep;
      continue;
    }
    // A folder this call creates is new and cannot be a link; only a name that
    // exists already is looked at.
    if (!FsCreateDir(p)) {
      FileInfo fi;
      if (!FsStat(p, &fi)) {
        *reason = Msg<kMsgReasonNoFolder>();
        return false;
      }
      if (fi.isLink) {
        *reason = Msg<kMsgReasonFolderLink>();
        return false;
      }
      if (!fi.isDir) {
        *reason = Msg<kMsgReasonFileForFolder>();
        return false;
      }
    }
    NoteMade(key);
    p += kPathSep;
  }
  return true;
}

std::string ExtractTarget::DiskPath(const std::string& safeName) const {
  std::string p = root_;
  for (char c : safeName) p += IsSep(c) ? kPathSep : c;
  return p;
}

bool ExtractTarget::PrepareFile(const std::string& safeName, std::string* diskPath, std::string* reason) {
  std::vector<std::string> parts = SplitParts(safeName);
  if (!PrepareParents(parts, parts.size() - 1, reason)) return false;
  *diskPath = DiskPath(safeName);
  return true;
}

bool ExtractTarget::PrepareDir(const std::string& safeName, std::string* diskPath, std::string* reason) {
  std::vector<std::string> parts = SplitParts(safeName);
  if (!PrepareParents(parts, parts.size(), reason)) return false;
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
  }
  tempPath->clear();
  *reason = Msg<kMsgReasonCannotCreateFile>();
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
  FsDelete(tempPath);
  return false;
}

int ExtractTarget::Finish(std::unique_ptr<OutFile>* file, const std::string& tempPath, const std::string& diskPath,
                          int result, bool hasTime, uint64_t mtime, uint32_t attrib, std::string* reason) const {
  if (hasTime) (*file)->SetTime(mtime);
  if (!(*file)->Close() && result == kOk) {
    result = kErrWrite;
    *reason = Msg<kMsgReasonCannotWriteFile>();
  }
  file->reset();
  if (result != kOk) {
    Discard(tempPath, diskPath);
  } else if (!Place(tempPath, diskPath)) {
    result = kErrWrite;
    *reason = Msg<kMsgReasonCannotReplace>();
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
