// The frame's file-system interface over an in-memory tree, for the native
// fuzz programs: extraction runs its whole path (folders, temporary files,
// replacing, attributes) without touching the disk. Names follow Windows'
// rules: letter case is ignored (ASCII), and a path without the \\?\ prefix
// loses the trailing dots and blanks of its last component, as Win32 drops
// them. The frame must never ask for such a name to be made (it would check
// one name and use another): that aborts, for the fuzzers to report. One
// volume may be given named streams (the Mark of the Web tests); the others
// have none, as under Wine. Paths are listed as they were made, with '\'
// separators; the total of stored bytes is capped so that a hostile archive
// that inflates cannot take the machine's memory.
#include "support/memfs.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>

#include "common/text.h"

namespace arc {

const char kPathSep = '\\';

namespace {

struct Node {
  std::string path;  // as made
  FileInfo info;
  std::vector<uint8_t> data;
  std::map<std::string, std::string> streams;  // named streams, on the stream volume only
};

std::map<std::string, Node>& Tree() {
  static std::map<std::string, Node> tree;
  return tree;
}

uint64_t g_stored = 0;
uint64_t g_clock = 0;
std::string g_streamVolume;  // "N:", or empty: no volume has named streams
bool g_streamWritesFail = false;

char UpperAscii(char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; }

// The name Win32 would use for path: a \\?\ path is taken as it stands
// ("." and ".." resolved); any other loses the trailing dots and blanks of its
// last component.
std::string Win32Name(const std::string& path) {
  std::string p = path;
  if (p.compare(0, 4, "\\\\?\\") == 0) {
    p = LongPathForm(p, true);
    if (p.size() > 3 && p.back() == '\\') p.pop_back();  // a folder is kept without its separator
    return p;
  }
  size_t last = p.find_last_of('\\');
  size_t start = last == std::string::npos ? 0 : last + 1;
  while (p.size() > start && (p.back() == '.' || p.back() == ' ')) p.pop_back();
  return p;
}

// True when Win32 takes the last component of a path without the \\?\ prefix
// for a device (NUL, CON, AUX, COM1, ...; the extension and trailing blanks
// do not count).
bool NamesDevice(const std::string& path) {
  if (path.compare(0, 4, "\\\\?\\") == 0) return false;
  size_t last = path.find_last_of('\\');
  std::string stem = LowerAscii(path.substr(last == std::string::npos ? 0 : last + 1));
  stem = stem.substr(0, stem.find('.'));
  while (!stem.empty() && stem.back() == ' ') stem.pop_back();
  if (stem == "con" || stem == "prn" || stem == "aux" || stem == "nul") return true;
  return stem.size() == 4 && (stem.compare(0, 3, "com") == 0 || stem.compare(0, 3, "lpt") == 0) && stem[3] >= '0' &&
         stem[3] <= '9';
}

std::string Key(const std::string& path) { return LowerAscii(Win32Name(path)); }

// A name the frame makes must be the name it checked.
void RequireExactName(const std::string& path) {
  if (path.compare(0, 4, "\\\\?\\") == 0) return;
  if ((Win32Name(path) != path && path.back() != '\\') || NamesDevice(path)) abort();
}

std::string Parent(const std::string& path) {
  size_t at = path.find_last_of('\\');
  return at == std::string::npos ? std::string() : path.substr(0, at);
}

bool ParentExists(const std::string& path) {
  std::string p = Parent(Win32Name(path));
  if (p.empty() || (p.size() == 2 && p[1] == ':')) return true;
  auto it = Tree().find(LowerAscii(p));
  return it != Tree().end() && it->second.info.isDir;
}

// A file opened for reading keeps its own copy of the bytes it was opened
// with, read by the frame's in-memory reader.
struct CopiedBytes {
  std::vector<uint8_t> bytes;
};
class MemIn : private CopiedBytes, public MemReader<InFile> {
 public:
  explicit MemIn(const std::vector<uint8_t>& data)
      : CopiedBytes{data}, MemReader<InFile>(bytes.data(), bytes.size()) {}
};

class MemOut : public OutFile {
 public:
  explicit MemOut(const std::string& path) : path_(path) {}
  ~MemOut() override { Close(); }
  bool Write(const void* buf, size_t size) override {
    if (g_stored + size > kMemFsLimit) {
      FsNoteFailure(FsFault::kDiskFull, 112);  // ERROR_DISK_FULL, as Windows says it
      return false;
    }
    if (pos_ + size > data_.size()) {
      g_stored += pos_ + size - data_.size();
      data_.resize(pos_ + size);
    }
    if (size) memcpy(data_.data() + pos_, buf, size);
    pos_ += size;
    return true;
  }
  bool Seek(uint64_t pos) override {
    if (pos > data_.size()) return false;
    pos_ = size_t(pos);
    return true;
  }
  uint64_t Tell() override { return pos_; }
  bool Truncate() override {
    g_stored -= data_.size() - pos_;
    data_.resize(pos_);
    return true;
  }
  void SetTime(uint64_t mtime) override { mtime_ = mtime; }
  bool Close() override {
    if (closed_) return true;
    closed_ = true;
    Node& n = Tree()[Key(path_)];
    if (n.path.empty()) n.path = Win32Name(path_);
    g_stored -= n.data.size();
    n.data.swap(data_);
    n.info = FileInfo();
    n.info.size = n.data.size();
    n.info.mtime = mtime_;
    n.info.attrib = kAttrArchive;
    data_.clear();  // the node's old bytes, already taken off the count
    return true;
  }

 private:
  std::string path_;
  std::vector<uint8_t> data_;
  size_t pos_ = 0;
  uint64_t mtime_ = 0;
  bool closed_ = false;
};

}  // namespace

// The file system layer keeps the cause of the last failure per thread (fsfailure.h).
static thread_local FsFailure tLastFailure;
void FsNoteFailure(FsFault fault, uint32_t code) {
  tLastFailure.fault = fault;
  tLastFailure.code = code;
}
FsFailure FsLastFailure() { return tLastFailure; }
void FsClearFailure() { tLastFailure = FsFailure(); }

void MemFsReset() {
  Tree().clear();
  g_stored = 0;
  g_streamVolume.clear();
  g_streamWritesFail = false;
}

void MemFsSetStreamVolume(const std::string& drive, bool failWrites) {
  g_streamVolume = drive;
  for (char& c : g_streamVolume) c = UpperAscii(c);
  g_streamWritesFail = failWrites;
}

bool MemFsPutStream(const std::string& path, const std::string& name, const std::string& data) {
  auto it = Tree().find(Key(path));
  if (!FsHasNamedStreams(path) || it == Tree().end()) return false;
  it->second.streams[name] = data;
  return true;
}

bool MemFsGetStream(const std::string& path, const std::string& name, std::string* data) {
  auto it = Tree().find(Key(path));
  if (it == Tree().end()) return false;
  auto s = it->second.streams.find(name);
  if (s == it->second.streams.end()) return false;
  *data = s->second;
  return true;
}

size_t MemFsCount() { return Tree().size(); }

bool MemFsForEach(bool (*fn)(const std::string& path, bool isDir, void* data), void* data) {
  for (const auto& n : Tree())
    if (!fn(n.second.path, n.second.info.isDir, data)) return false;
  return true;
}

void MemFsPut(const std::string& path, const std::string& data, uint32_t attrib, uint32_t reparseTag) {
  Node& n = Tree()[Key(path)];
  n.path = Win32Name(path);
  g_stored += data.size();
  g_stored -= n.data.size();
  n.data.assign(data.begin(), data.end());
  n.info = FileInfo();
  n.info.attrib = attrib;
  n.info.isDir = (attrib & kAttrDirectory) != 0;
  n.info.size = n.info.isDir ? 0 : data.size();
  n.info.reparseTag = (attrib & kAttrReparse) ? reparseTag : 0;
  n.info.isLink = IsLinkReparse(attrib, n.info.reparseTag);
}

bool FsStat(const std::string& path, FileInfo* info) {
  auto it = Tree().find(Key(path));
  if (it == Tree().end()) {
    if (path.size() <= 3 && path.size() >= 2 && path[1] == ':') {
      *info = FileInfo();
      info->isDir = true;
      info->attrib = kAttrDirectory;
      return true;
    }
    return false;
  }
  *info = it->second.info;
  return true;
}

bool FsList(const std::string& dir, std::vector<DirItem>* items) {
  items->clear();
  std::string prefix = Key(dir);
  if (prefix.empty() || prefix.back() != '\\') prefix += "\\";
  for (const auto& n : Tree())
    if (n.first.compare(0, prefix.size(), prefix) == 0 && n.first.find('\\', prefix.size()) == std::string::npos)
      items->push_back({n.second.path.substr(n.second.path.find_last_of('\\') + 1), n.second.info});
  return true;
}

std::unique_ptr<InFile> FsOpenRead(const std::string& path) {
  static const std::vector<uint8_t> kNothing;
  if (NamesDevice(path)) return std::unique_ptr<InFile>(new MemIn(kNothing));  // NUL reads as empty
  auto it = Tree().find(Key(path));
  if (it == Tree().end() || it->second.info.isDir) return nullptr;
  return std::unique_ptr<InFile>(new MemIn(it->second.data));
}

std::unique_ptr<OutFile> FsCreate(const std::string& path, bool exclusive) {
  RequireExactName(path);
  if (!ParentExists(path)) return nullptr;
  auto it = Tree().find(Key(path));
  if (it != Tree().end() && (exclusive || it->second.info.isDir)) return nullptr;
  Node& n = Tree()[Key(path)];  // reserves the name, as a created file does
  if (n.path.empty()) n.path = Win32Name(path);
  FsClearFailure();  // a success forgets the cause of an earlier failure
  return std::unique_ptr<OutFile>(new MemOut(path));
}

bool FsMakeDir(const std::string& path) {
  RequireExactName(path);
  std::string p = path;
  while (p.size() > 3 && p.back() == '\\') p.pop_back();
  auto it = Tree().find(Key(p));
  if (it != Tree().end()) return it->second.info.isDir && !it->second.info.isLink;
  if (!ParentExists(p)) return false;
  // Made whole before it enters the tree: a failed allocation on the way
  // leaves no half-made node that would look like a file.
  Node n;
  n.path = Win32Name(p);
  n.info.isDir = true;
  n.info.attrib = kAttrDirectory;
  std::string key = Key(p);
  Tree().emplace(std::move(key), std::move(n));
  return true;
}

FolderHold FsHoldFolder(const std::string& path, bool followLink, std::unique_ptr<HeldFolder>* held) {
  std::string p = path;
  while (p.size() > 3 && p.back() == '\\') p.pop_back();
  FileInfo fi;
  if (FsStat(p, &fi)) {
    if (fi.isLink && !followLink) return FolderHold::kLink;
    if (!fi.isDir) return FolderHold::kFile;
  } else if (!FsMakeDir(p)) {
    return FolderHold::kFailed;
  }
  held->reset(new HeldFolder);  // nothing else changes the tree meanwhile
  return FolderHold::kHeld;
}

// The tree is not shared between threads: files are read and written on the caller's.
namespace {
int gWorkerThreads = 0;
}  // namespace

void MemFsSetWorkerThreads(int n) { gWorkerThreads = n; }
int FsWorkerThreads() { return gWorkerThreads; }

bool FsSetAttributes(const std::string& path, uint32_t attrib) {
  auto it = Tree().find(Key(path));
  if (it == Tree().end()) return false;
  it->second.info.attrib = attrib | (it->second.info.isDir ? kAttrDirectory : 0);
  return true;
}

bool FsDelete(const std::string& path) {
  auto it = Tree().find(Key(path));
  if (it == Tree().end() || it->second.info.isDir) return false;
  g_stored -= it->second.data.size();
  Tree().erase(it);
  return true;
}

bool FsRemoveDir(const std::string& path) {
  auto it = Tree().find(Key(path));
  if (it == Tree().end() || !it->second.info.isDir) return false;
  std::string prefix = it->first + "\\";
  auto next = Tree().lower_bound(prefix);
  if (next != Tree().end() && next->first.compare(0, prefix.size(), prefix) == 0) return false;
  Tree().erase(it);
  return true;
}

bool FsReplace(const std::string& from, const std::string& to) {
  RequireExactName(to);
  auto it = Tree().find(Key(from));
  if (it == Tree().end()) return false;
  std::string name = Win32Name(to);
  auto old = Tree().find(Key(to));
  if (old != Tree().end()) {
    if (old->second.info.isDir) return false;
    if (old->second.info.attrib & kAttrReadOnly) {
      FsNoteFailure(FsFault::kReadOnly, 5);  // Windows: ERROR_ACCESS_DENIED on a read-only file
      return false;
    }
    g_stored -= old->second.data.size();
    name = old->second.path;  // a rename over a name keeps its letter case
    Tree().erase(old);
  }
  Node n = std::move(it->second);
  Tree().erase(Key(from));
  n.path = name;
  Tree()[Key(to)] = std::move(n);
  return true;
}

// The form with the durability flag, which a memory tree need not honour.
bool FsReplace(const std::string& from, const std::string& to, bool) { return FsReplace(from, to); }

// The memory file system has no short names: a name is its own long name.
bool FsLongName(const std::string& path, std::string* name) {
  FileInfo info;
  if (!FsStat(path, &info)) return false;
  size_t cut = path.find_last_of("\\/");
  *name = cut == std::string::npos ? path : path.substr(cut + 1);
  return !name->empty();
}

bool FsFullPath(const std::string& path, std::string* full) {
  if (path.empty()) return false;
  *full = IsAbsolutePath(path) ? LongPathForm(path, true) : path;
  return true;
}

bool FsHasNamedStreams(const std::string& path) {
  std::string p = LongPathForm(path, true);  // "\\?\N:\..." is on volume N: too
  return !g_streamVolume.empty() && p.size() >= 2 && UpperAscii(p[0]) == g_streamVolume[0] && p[1] == ':';
}

bool FsReadStream(const std::string& path, const char* stream, size_t limit, std::string* data) {
  data->clear();
  if (!FsHasNamedStreams(path)) {
    // as under Wine: a file with the colon in its name, if there is one
    std::unique_ptr<InFile> f = FsOpenRead(path + ":" + stream);
    if (!f) return false;
    data->resize(std::min<uint64_t>(f->Size(), limit));
    size_t got = 0;
    f->Read(&(*data)[0], data->size(), &got);
    data->resize(got);
    return true;
  }
  if (!MemFsGetStream(path, stream, data)) return false;
  if (data->size() > limit) data->resize(limit);
  return true;
}

bool FsWriteStream(const std::string& path, const char* stream, const std::string& data) {
  if (!FsHasNamedStreams(path)) {
    // as under Wine: CreateFileW makes a file of the name with the colon
    std::unique_ptr<OutFile> f = FsCreate(path + ":" + stream, false);
    return f && f->Write(data.data(), data.size()) && f->Close();
  }
  auto it = Tree().find(Key(path));
  if (g_streamWritesFail || it == Tree().end() || it->second.info.isDir) return false;
  // a read-only file takes no new stream, as on NTFS
  if (it->second.info.attrib & kAttrReadOnly) return false;
  it->second.streams[stream] = data;
  return true;
}

uint64_t FsFreeSpace(const std::string&) { return uint64_t(1) << 40; }
uint64_t FsNow() { return 132000000000000000ULL + ++g_clock; }
uint32_t FsToDosTime(uint64_t) { return 0x21 << 16; }
uint64_t FsFromDosTime(uint32_t dosTime) { return uint64_t(dosTime) * 10000000; }

// CP932 to UTF-8 through iconv, as the Windows layer does with its code page;
// bytes that do not convert become '?'.
std::string AnsiToUtf8(const std::string& ansi) {
  static iconv_t cd = iconv_open("UTF-8", "CP932");
  std::string out;
  if (cd == (iconv_t)-1) return ansi;
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  char* in = const_cast<char*>(ansi.data());
  size_t left = ansi.size();
  while (left) {
    char buf[256];
    char* o = buf;
    size_t room = sizeof buf;
    size_t r = iconv(cd, &in, &left, &o, &room);
    out.append(buf, size_t(o - buf));
    if (r == size_t(-1) && errno != E2BIG) {
      out.push_back('?');
      ++in;
      --left;
      iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
  }
  return out;
}

bool Utf8ToAnsi(const std::string& utf8, std::string* ansi) {
  static iconv_t cd = iconv_open("CP932", "UTF-8");
  ansi->clear();
  if (cd == (iconv_t)-1) return false;
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  char* in = const_cast<char*>(utf8.data());
  size_t left = utf8.size();
  bool ok = true;
  while (left) {
    char buf[256];
    char* o = buf;
    size_t room = sizeof buf;
    size_t r = iconv(cd, &in, &left, &o, &room);
    ansi->append(buf, size_t(o - buf));
    if (r == size_t(-1) && errno != E2BIG) {
      ansi->push_back('?');
      ok = false;
      ++in;
      --left;
      iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
  }
  return ok;
}

}  // namespace arc
