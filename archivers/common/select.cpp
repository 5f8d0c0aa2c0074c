// File selection: entries, wildcards and folder walks.
#include "common/select.h"

#include <map>
#include <string>

#include "common/results.h"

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

// Adds a file found in a folder, or leaves out a file link.
static void AddFound(SelectedFile f, const char* pattern, const std::string& name, std::vector<SelectedFile>* list,
                     std::vector<LeftOut>* leftOut) {
  if (!WildcardMatch(pattern, name.c_str())) return;
  if (f.info.isLink && !f.info.isDir) {
    leftOut->push_back(LeftOut{ShownPath(f.diskPath), Msg<kMsgReasonLinkNotFollowed>(), kErrRefused});
    return;
  }
  list->push_back(f);
}

// False once the watch stops the walk.
static bool Going(const SelectWatch* watch, const std::vector<SelectedFile>* list) {
  return !watch || watch->found(watch->context, list->size());
}

// Adds the tree below dir; names start with prefix. Only names matching
// pattern are added, but every subfolder is walked, in the order of the
// listing, each folder's tree after its own entry. The walk keeps its own
// stack (no recursion), so a deep tree costs no stack; below kMaxWalkDepth
// levels a folder is left out and named. False when the watch stopped it.
static bool Walk(const std::string& dir, const std::string& prefix, const char* pattern,
                 std::vector<SelectedFile>* list, std::vector<LeftOut>* leftOut, const SelectWatch* watch) {
  struct Level {
    std::string dir, prefix;
    std::vector<DirItem> items;
    size_t next;
  };
  std::vector<Level> stack;
  stack.push_back(Level{dir, prefix, {}, 0});
  if (!FsList(dir, &stack.back().items)) {
    leftOut->push_back(LeftOut{ShownPath(dir), Msg<kMsgReasonCannotReadFolder>(), kErrOpen});
    return true;
  }
  while (!stack.empty()) {
    Level& top = stack.back();
    if (top.next == top.items.size()) {
      stack.pop_back();
      continue;
    }
    const DirItem& it = top.items[top.next++];
    SelectedFile f;
    f.diskPath = Join(top.dir, it.name);
    f.name = JoinName(top.prefix, it.name);
    f.info = it.info;
    AddFound(f, pattern, it.name, list, leftOut);
    if (!Going(watch, list)) return false;
    if (!it.info.isDir || it.info.isLink) continue;
    if (stack.size() >= size_t(kMaxWalkDepth)) {
      leftOut->push_back(LeftOut{ShownPath(f.diskPath), Msg<kMsgReasonTooDeep>(), kErrMemory});
      continue;
    }
    Level inner{f.diskPath, f.name, {}, 0};
    if (!FsList(inner.dir, &inner.items)) {
      leftOut->push_back(LeftOut{ShownPath(inner.dir), Msg<kMsgReasonCannotReadFolder>(), kErrOpen});
      continue;
    }
    stack.push_back(std::move(inner));  // top is not used after this
  }
  return true;
}

// rel (relative to base) with each component as its folder lists it, so that
// a short (8.3) name in the command is stored by its long name. Short names
// always hold a '~': only such components are looked up.
static std::string LongRel(const std::string& base, const std::string& rel) {
  if (rel.find('~') == std::string::npos) return rel;
  std::string out, at = base;
  for (size_t i = 0; i < rel.size();) {
    size_t j = i;
    while (j < rel.size() && !IsSep(rel[j])) j++;
    std::string comp = rel.substr(i, j - i), name;
    if (comp.find('~') == std::string::npos || !FsLongName(Join(at, comp), &name)) name = comp;
    out += name;
    at = Join(at, name);
    if (j < rel.size()) out += rel[j];
    i = j + 1;
  }
  return out;
}

bool SelectEntry(const std::string& entryBase, const std::string& rel, Recurse mode,
                 std::vector<SelectedFile>* list, std::vector<LeftOut>* leftOut, std::string* error,
                 const SelectWatch* watch, bool* stopped) {
  bool ignored;
  if (!stopped) stopped = &ignored;
  *stopped = false;
  // Files are read by their \\?\ path, under which Win32 neither trims "trail."
  // to "trail" nor takes "NUL" or "AUX" found in a folder for a device.
  std::string base = IsAbsolutePath(entryBase) ? LongPathForm(entryBase) : entryBase;
  std::string relDir, last;
  SplitEntryPath(rel, &relDir, &last);
  relDir = LongRel(base, relDir);
  if (!HasWildcard(last)) last = LongRel(base + relDir, last);
  std::string prefix = relDir;
  for (char& c : prefix)
    if (c == '\\') c = '/';
  while (!prefix.empty() && prefix.back() == '/') prefix.pop_back();
  std::string folder = base + relDir;
  if (last.empty()) last = "*";  // "dir\" stands for the whole folder
  if (HasWildcard(last)) {
    FileInfo fi;
    if (!FsStat(folder.empty() ? std::string(".") : folder, &fi) || !fi.isDir) {
      *error = Msg<kMsgFolderNotFound>(ShownPath(base + relDir + last));
      return false;
    }
    if (mode == Recurse::kNone) {
      std::vector<DirItem> items;
      if (!FsList(folder.empty() ? std::string(".") : folder, &items)) {
        *error = Msg<kMsgCannotReadFolder>(ShownPath(folder));
        return false;
      }
      for (const DirItem& it : items) {
        if (it.info.isDir) continue;
        AddFound(SelectedFile{Join(folder, it.name), JoinName(prefix, it.name), it.info}, last.c_str(), it.name, list,
                 leftOut);
        if (!Going(watch, list)) {
          *stopped = true;
          return false;
        }
      }
    } else if (!Walk(folder.empty() ? std::string(".") : folder, prefix, last.c_str(), list, leftOut, watch)) {
      *stopped = true;
      return false;
    }
    return true;
  }
  std::string full = base + relDir + last;
  SelectedFile f;
  if (!FsStat(full, &f.info)) {
    *error = Msg<kMsgFileNotFound>(ShownPath(full));
    return false;
  }
  f.diskPath = full;
  f.name = JoinName(prefix, last);
  AddFound(f, "*", last, list, leftOut);
  if (f.info.isDir && !f.info.isLink && !Walk(full, f.name, "*", list, leftOut, watch)) {
    *stopped = true;
    return false;
  }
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
