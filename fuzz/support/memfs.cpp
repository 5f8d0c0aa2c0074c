// The frame's file-system interface over an in-memory tree, for the native
// fuzz programs: extraction runs its whole path (folders, temporary files,
// replacing, attributes) without touching the disk. One volume may be given
// named streams (the Mark of the Web tests); the others have none, as under
// Wine. Paths are kept as given, with '\' separators; the total of stored
// bytes is capped so that a hostile archive that inflates cannot take the
// machine's memory.
#include "support/memfs.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>

namespace arc {

const char kPathSep = '\\';

namespace {

struct Node {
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

std::string Parent(const std::string& path) {
  size_t at = path.find_last_of('\\');
  return at == std::string::npos ? std::string() : path.substr(0, at);
}

bool ParentExists(const std::string& path) {
  std::string p = Parent(path);
  if (p.empty() || (p.size() == 2 && p[1] == ':')) return true;
  auto it = Tree().find(p);
  return it != Tree().end() && it->second.info.isDir;
}

class MemIn : public InFile {
 public:
  explicit MemIn(const std::vector<uint8_t>& data) : data_(data) {}
  bool Read(void* buf, size_t size, size_t* got) override {
    size_t n = pos_ < data_.size() ? std::min(size, size_t(data_.size() - pos_)) : 0;
    if (n) memcpy(buf, data_.data() + pos_, n);
    pos_ += n;
    *got = n;
    return true;
  }
  bool Seek(uint64_t pos) override {
    if (pos > data_.size()) return false;
    pos_ = size_t(pos);
    return true;
  }
  uint64_t Tell() override { return pos_; }
  uint64_t Size() override { return data_.size(); }

 private:
  std::vector<uint8_t> data_;
  size_t pos_ = 0;
};

class MemOut : public OutFile {
 public:
  explicit MemOut(const std::string& path) : path_(path) {}
  ~MemOut() override { Close(); }
  bool Write(const void* buf, size_t size) override {
    if (g_stored + size > kMemFsLimit) return false;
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
    Node& n = Tree()[path_];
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
  auto it = Tree().find(path);
  if (!FsHasNamedStreams(path) || it == Tree().end()) return false;
  it->second.streams[name] = data;
  return true;
}

bool MemFsGetStream(const std::string& path, const std::string& name, std::string* data) {
  auto it = Tree().find(path);
  if (it == Tree().end()) return false;
  auto s = it->second.streams.find(name);
  if (s == it->second.streams.end()) return false;
  *data = s->second;
  return true;
}

size_t MemFsCount() { return Tree().size(); }

bool MemFsForEach(bool (*fn)(const std::string& path, bool isDir, void* data), void* data) {
  for (const auto& n : Tree())
    if (!fn(n.first, n.second.info.isDir, data)) return false;
  return true;
}

bool FsStat(const std::string& path, FileInfo* info) {
  // "C:\dir\" is the folder, as for GetFileAttributesExW
  if (path.size() > 3 && path.back() == '\\') return FsStat(path.substr(0, path.size() - 1), info) && info->isDir;
  auto it = Tree().find(path);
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
  std::string prefix = dir.empty() || dir.back() != '\\' ? dir + "\\" : dir;
  for (const auto& n : Tree())
    if (n.first.compare(0, prefix.size(), prefix) == 0 && n.first.find('\\', prefix.size()) == std::string::npos)
      items->push_back({n.first.substr(prefix.size()), n.second.info});
  return true;
}

std::unique_ptr<InFile> FsOpenRead(const std::string& path) {
  auto it = Tree().find(path);
  if (it == Tree().end() || it->second.info.isDir) return nullptr;
  return std::unique_ptr<InFile>(new MemIn(it->second.data));
}

std::unique_ptr<OutFile> FsCreate(const std::string& path, bool exclusive) {
  if (!ParentExists(path)) return nullptr;
  auto it = Tree().find(path);
  if (it != Tree().end() && (exclusive || it->second.info.isDir)) return nullptr;
  Tree()[path];  // reserves the name, as a created file does
  return std::unique_ptr<OutFile>(new MemOut(path));
}

bool FsMakeDir(const std::string& path) {
  if (!ParentExists(path) || Tree().count(path)) return false;
  Node& n = Tree()[path];
  n.info.isDir = true;
  n.info.attrib = kAttrDirectory;
  return true;
}

bool FsCreateDir(const std::string& path) { return FsMakeDir(path); }

// The tree is not shared between threads: files are read and written on the caller's.
int FsWorkerThreads() { return 0; }

bool FsSetAttributes(const std::string& path, uint32_t attrib) {
  auto it = Tree().find(path);
  if (it == Tree().end()) return false;
  it->second.info.attrib = attrib | (it->second.info.isDir ? kAttrDirectory : 0);
  return true;
}

bool FsDelete(const std::string& path) {
  auto it = Tree().find(path);
  if (it == Tree().end() || it->second.info.isDir) return false;
  g_stored -= it->second.data.size();
  Tree().erase(it);
  return true;
}

bool FsReplace(const std::string& from, const std::string& to) {
  auto it = Tree().find(from);
  if (it == Tree().end()) return false;
  auto old = Tree().find(to);
  if (old != Tree().end()) {
    if (old->second.info.isDir || (old->second.info.attrib & kAttrReadOnly)) return false;
    g_stored -= old->second.data.size();
    Tree().erase(old);
  }
  Node n = std::move(it->second);
  Tree().erase(from);
  Tree()[to] = std::move(n);
  return true;
}

// The form with the durability flag, which a memory tree need not honour.
bool FsReplace(const std::string& from, const std::string& to, bool) { return FsReplace(from, to); }

bool FsFullPath(const std::string& path, std::string* full) {
  if (path.empty()) return false;
  *full = path;
  return true;
}

bool FsHasNamedStreams(const std::string& path) {
  return !g_streamVolume.empty() && path.size() >= 2 && UpperAscii(path[0]) == g_streamVolume[0] && path[1] == ':';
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
  auto it = Tree().find(path);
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
