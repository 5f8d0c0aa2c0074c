// File selection: entries, wildcards and folder walks.
#include "common/select.h"

#include <map>

#include "common/messages.h"
#include "common/text.h"

namespace arc {

static bool IsSep(char c) { return c == '\\' || c == '/'; }

void SplitEntryPath(const std::string& path, std::string* base, std::string* rel) {
  size_t cut = std::string::npos;
  for (size_t i = 0; i < path.size(); i++)
    if (IsSep(path[i])) cut = i;
  if (cut == std::string::npos) {
    *base = "";
    *rel = path;
  } else {
    *base = path.substr(0, cut + 1);
    *rel = path.substr(cut + 1);
  }
}

static std::string Join(const std::string& dir, const std::string& name) {
  if (dir.empty() || IsSep(dir.back())) return dir + name;
  return dir + kPathSep + name;
}

static std::string JoinName(const std::string& prefix, const std::string& name) {
  return prefix.empty() ? name : prefix + "/" + name;
}

// Adds the tree below dir; names start with prefix. Only names matching
// pattern are added, but every subfolder is walked. depth guards against loops
// that a file system might still present.
static void Walk(const std::string& dir, const std::string& prefix, const char* pattern,
                 std::vector<SelectedFile>* list, int depth) {
  if (depth > 64) return;
  std::vector<DirItem> items;
  if (!FsList(dir, &items)) return;
  for (const DirItem& it : items) {
    SelectedFile f;
    f.diskPath = Join(dir, it.name);
    f.name = JoinName(prefix, it.name);
    f.info = it.info;
    if (WildcardMatch(pattern, it.name.c_str())) list->push_back(f);
    if (it.info.isDir && !it.info.isLink) Walk(f.diskPath, f.name, pattern, list, depth + 1);
  }
}

bool SelectEntry(const std::string& base, const std::string& rel, Recurse mode,
                 std::vector<SelectedFile>* list, std::string* error) {
  std::string relDir, last;
  SplitEntryPath(rel, &relDir, &last);
  std::string prefix = relDir;
  for (char& c : prefix)
    if (c == '\\') c = '/';
  while (!prefix.empty() && prefix.back() == '/') prefix.pop_back();
  std::string folder = base + relDir;
  if (last.empty()) last = "*";  // "dir\" stands for the whole folder
  if (HasWildcard(last)) {
    FileInfo fi;
    if (!FsStat(folder.empty() ? std::string(".") : folder, &fi) || !fi.isDir) {
      *error = Msg<kMsgFolderNotFound>(base + rel);
      return false;
    }
    if (mode == Recurse::kNone) {
      std::vector<DirItem> items;
      if (!FsList(folder.empty() ? std::string(".") : folder, &items)) {
        *error = Msg<kMsgCannotReadFolder>(folder);
        return false;
      }
      for (const DirItem& it : items) {
        if (it.info.isDir || !WildcardMatch(last.c_str(), it.name.c_str())) continue;
        list->push_back(SelectedFile{Join(folder, it.name), JoinName(prefix, it.name), it.info});
      }
    } else {
      Walk(folder.empty() ? std::string(".") : folder, prefix, last.c_str(), list, 0);
    }
    return true;
  }
  std::string full = base + rel;
  SelectedFile f;
  if (!FsStat(full, &f.info)) {
    *error = Msg<kMsgFileNotFound>(full);
    return false;
  }
  f.diskPath = full;
  f.name = JoinName(prefix, last);
  list->push_back(f);
  if (f.info.isDir && !f.info.isLink) Walk(full, f.name, "*", list, 0);
  return true;
}

void RemoveDuplicateNames(std::vector<SelectedFile>* list) {
  std::map<std::string, size_t> seen;
  std::vector<SelectedFile> out;
  for (SelectedFile& f : *list) {
    std::string key = LowerAscii(f.name);
    auto it = seen.find(key);
    if (it != seen.end()) {
      out[it->second] = f;
    } else {
      seen[key] = out.size();
      out.push_back(f);
    }
  }
  list->swap(out);
}

}  // namespace arc
