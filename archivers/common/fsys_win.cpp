// The frame's file system on the Win32 wide API: UTF-8 paths become UTF-16,
// long absolute paths get the "\\?\" prefix, file handles are buffered.
#include <windows.h>

#include <cstring>

#include "common/fsys.h"
#include "common/text.h"

namespace arc {

const char kPathSep = '\\';

static std::wstring Wide(const std::string& utf8) {
  std::u16string u = Utf8ToUtf16(utf8);
  std::wstring w(u.begin(), u.end());
  for (wchar_t& c : w)
    if (c == L'/') c = L'\\';
  if (w.size() >= 240 && w.size() > 3 && w[1] == L':' && w[2] == L'\\') w = L"\\\\?\\" + w;
  return w;
}

static std::string Narrow(const wchar_t* w) {
  std::u16string u;
  for (; *w; w++) u.push_back(char16_t(*w));
  return Utf16ToUtf8(u);
}

static uint64_t FileTimeValue(const FILETIME& ft) { return (uint64_t(ft.dwHighDateTime) << 32) | ft.dwLowDateTime; }

static void FillInfo(DWORD attrib, const FILETIME& mtime, DWORD sizeHigh, DWORD sizeLow, FileInfo* info) {
  info->attrib = attrib;
  info->isDir = (attrib & FILE_ATTRIBUTE_DIRECTORY) != 0;
  info->isLink = (attrib & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
  info->size = info->isDir ? 0 : (uint64_t(sizeHigh) << 32) | sizeLow;
  info->mtime = FileTimeValue(mtime);
}

bool FsStat(const std::string& path, FileInfo* info) {
  WIN32_FILE_ATTRIBUTE_DATA d;
  if (!GetFileAttributesExW(Wide(path).c_str(), GetFileExInfoStandard, &d)) return false;
  FillInfo(d.dwFileAttributes, d.ftLastWriteTime, d.nFileSizeHigh, d.nFileSizeLow, info);
  return true;
}

bool FsList(const std::string& dir, std::vector<DirItem>* items) {
  std::wstring pattern = Wide(dir);
  if (!pattern.empty() && pattern.back() != L'\\') pattern += L'\\';
  pattern += L'*';
  WIN32_FIND_DATAW fd;
  HANDLE h = FindFirstFileW(pattern.c_str(), &fd);
  if (h == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_FILE_NOT_FOUND;
  do {
    if (!wcscmp(fd.cFileName, L".") || !wcscmp(fd.cFileName, L"..")) continue;
    DirItem it;
    it.name = Narrow(fd.cFileName);
    FillInfo(fd.dwFileAttributes, fd.ftLastWriteTime, fd.nFileSizeHigh, fd.nFileSizeLow, &it.info);
    items->push_back(it);
  } while (FindNextFileW(h, &fd));
  FindClose(h);
  return true;
}

static bool SeekHandle(HANDLE h, uint64_t pos) {
  LARGE_INTEGER li;
  li.QuadPart = LONGLONG(pos);
  return SetFilePointerEx(h, li, nullptr, FILE_BEGIN) != 0;
}

namespace {

// Below 64 KB: Wine's heap maps every larger block afresh, which costs a
// file-by-file command dearly. Larger reads and writes bypass the buffer.
const size_t kBufSize = 32 << 10;

class WinInFile : public InFile {
 public:
  explicit WinInFile(HANDLE h) : h_(h), buf_(new uint8_t[kBufSize]) {
    LARGE_INTEGER li;
    size_ = GetFileSizeEx(h, &li) ? uint64_t(li.QuadPart) : 0;
  }
  ~WinInFile() override {
    CloseHandle(h_);
    delete[] buf_;
  }
  bool Read(void* buf, size_t size, size_t* got) override {
    *got = 0;
    if (have_ == used_) {
      have_ = used_ = 0;
      if (size >= kBufSize) {  // large reads go straight into the caller's buffer
        DWORD n = 0;
        DWORD want = size > 0x40000000 ? 0x40000000 : DWORD(size);
        if (!ReadFile(h_, buf, want, &n, nullptr)) return false;
        pos_ += n;
        *got = n;
        return true;
      }
      DWORD n = 0;
      if (!ReadFile(h_, buf_, DWORD(kBufSize), &n, nullptr)) return false;
      have_ = n;
      if (n == 0) return true;
    }
    size_t n = have_ - used_ < size ? have_ - used_ : size;
    memcpy(buf, buf_ + used_, n);
    used_ += n;
    pos_ += n;
    *got = n;
    return true;
  }
  bool Seek(uint64_t pos) override {
    // A place inside the buffer costs no call: readers seek from header to
    // data and from entry to entry, mostly a few bytes on.
    uint64_t bufferStart = pos_ - used_;
    if (have_ > 0 && pos >= bufferStart && pos <= bufferStart + have_) {
      used_ = size_t(pos - bufferStart);
      pos_ = pos;
      return true;
    }
    have_ = used_ = 0;
    if (!SeekHandle(h_, pos)) return false;
    pos_ = pos;
    return true;
  }
  uint64_t Tell() override { return pos_; }
  uint64_t Size() override { return size_; }

 private:
  HANDLE h_;
  uint8_t* buf_;
  size_t have_ = 0, used_ = 0;
  uint64_t pos_ = 0, size_ = 0;
};

class WinOutFile : public OutFile {
 public:
  explicit WinOutFile(HANDLE h) : h_(h), buf_(new uint8_t[kBufSize]) {}
  ~WinOutFile() override {
    if (h_ != INVALID_HANDLE_VALUE) CloseHandle(h_);
    delete[] buf_;
  }
  bool Write(const void* data, size_t size) override {
    if (failed_) return false;
    const uint8_t* p = (const uint8_t*)data;
    if (used_ + size > kBufSize) {
      if (!Flush()) return false;
      if (size >= kBufSize) {
        while (size > 0) {
          DWORD n = 0, want = size > 0x40000000 ? 0x40000000 : DWORD(size);
          if (!WriteFile(h_, p, want, &n, nullptr) || n != want) return Failed();
          p += n;
          size -= n;
          pos_ += n;
        }
        return true;
      }
    }
    memcpy(buf_ + used_, p, size);
    used_ += size;
    return true;
  }
  bool Seek(uint64_t pos) override {
    if (!Flush() || !SeekHandle(h_, pos)) return Failed();
    pos_ = pos;
    return true;
  }
  uint64_t Tell() override { return pos_ + used_; }
  bool Truncate() override { return Flush() && (SetEndOfFile(h_) || Failed()); }
  void SetTime(uint64_t mtime) override {
    mtime_ = mtime;
    hasTime_ = true;
  }
  bool Close() override {
    if (h_ == INVALID_HANDLE_VALUE) return !failed_;
    bool ok = Flush();
    if (ok && hasTime_) {
      FILETIME ft;
      ft.dwLowDateTime = DWORD(mtime_);
      ft.dwHighDateTime = DWORD(mtime_ >> 32);
      SetFileTime(h_, nullptr, nullptr, &ft);
    }
    if (!CloseHandle(h_)) ok = false;
    h_ = INVALID_HANDLE_VALUE;
    return ok && !failed_;
  }

 private:
  bool Failed() {
    failed_ = true;
    return false;
  }
  bool Flush() {
    if (failed_) return false;
    size_t off = 0;
    while (off < used_) {
      DWORD n = 0;
      if (!WriteFile(h_, buf_ + off, DWORD(used_ - off), &n, nullptr) || n == 0) return Failed();
      off += n;
    }
    pos_ += used_;
    used_ = 0;
    return true;
  }
  HANDLE h_;
  uint8_t* buf_;
  size_t used_ = 0;
  uint64_t pos_ = 0, mtime_ = 0;
  bool hasTime_ = false, failed_ = false;
};

}  // namespace

std::unique_ptr<InFile> FsOpenRead(const std::string& path) {
  HANDLE h = CreateFileW(Wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (h == INVALID_HANDLE_VALUE) return nullptr;
  return std::unique_ptr<InFile>(new WinInFile(h));
}

std::unique_ptr<OutFile> FsCreate(const std::string& path, bool exclusive) {
  HANDLE h = CreateFileW(Wide(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                         exclusive ? CREATE_NEW : CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return nullptr;
  return std::unique_ptr<OutFile>(new WinOutFile(h));
}

bool FsMakeDir(const std::string& path) {
  if (CreateDirectoryW(Wide(path).c_str(), nullptr)) return true;
  FileInfo fi;
  return FsStat(path, &fi) && fi.isDir;
}

bool FsCreateDir(const std::string& path) { return CreateDirectoryW(Wide(path).c_str(), nullptr) != 0; }

int FsWorkerThreads() {
  // Two workers keep the wine server (or the file system driver) busy while
  // the caller decodes or compresses; more gain nothing on a small machine.
  SYSTEM_INFO si;
  GetSystemInfo(&si);
  return si.dwNumberOfProcessors > 1 ? 2 : 1;
}

bool FsSetAttributes(const std::string& path, uint32_t attrib) {
  return SetFileAttributesW(Wide(path).c_str(), attrib ? attrib : FILE_ATTRIBUTE_NORMAL) != 0;
}

bool FsDelete(const std::string& path) { return DeleteFileW(Wide(path).c_str()) != 0; }

bool FsReplace(const std::string& from, const std::string& to, bool durable) {
  return MoveFileExW(Wide(from).c_str(), Wide(to).c_str(),
                     MOVEFILE_REPLACE_EXISTING | (durable ? MOVEFILE_WRITE_THROUGH : 0)) != 0;
}

bool FsFullPath(const std::string& path, std::string* full) {
  std::wstring w = Wide(path);
  DWORD n = GetFullPathNameW(w.c_str(), 0, nullptr, nullptr);
  if (n == 0) return false;
  std::wstring buf(n + 1, L'\0');
  n = GetFullPathNameW(w.c_str(), DWORD(buf.size()), &buf[0], nullptr);
  if (n == 0 || n >= buf.size()) return false;
  buf.resize(n);
  if (buf.compare(0, 4, L"\\\\?\\") == 0) buf = buf.substr(4);
  *full = Narrow(buf.c_str());
  return true;
}

bool FsHasNamedStreams(const std::string& path) {
  // The flags of the volume that really holds the file or folder (a drive, a
  // mounted folder or a share), asked through a handle without access. Wine
  // reports 0x0000000a: no named streams. (GetVolumeInformationW on the
  // volume's root would do as well, but Wine then tries to read the label
  // from the device and prints a complaint on the caller's standard error.)
  HANDLE h = CreateFileW(Wide(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  DWORD flags = 0;
  BOOL ok = GetVolumeInformationByHandleW(h, nullptr, 0, nullptr, nullptr, &flags, nullptr, 0);
  CloseHandle(h);
  return ok && (flags & FILE_NAMED_STREAMS) != 0;
}

bool FsReadStream(const std::string& path, const char* stream, size_t limit, std::string* data) {
  data->clear();
  HANDLE h = CreateFileW(Wide(path + ":" + stream).c_str(), GENERIC_READ,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  bool ok = true;
  char buf[4096];
  while (data->size() < limit) {
    DWORD want = DWORD(limit - data->size() < sizeof buf ? limit - data->size() : sizeof buf), got = 0;
    if (!ReadFile(h, buf, want, &got, nullptr)) {
      ok = false;
      break;
    }
    if (got == 0) break;
    data->append(buf, got);
  }
  CloseHandle(h);
  return ok;
}

bool FsWriteStream(const std::string& path, const char* stream, const std::string& data) {
  WIN32_FILE_ATTRIBUTE_DATA d;
  if (!GetFileAttributesExW(Wide(path).c_str(), GetFileExInfoStandard, &d) ||
      (d.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
    return false;
  // CREATE_ALWAYS fails on a hidden or system file unless those bits are asked for too.
  DWORD keep = d.dwFileAttributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);
  std::wstring name = Wide(path + ":" + stream);
  HANDLE h = CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, keep ? keep : FILE_ATTRIBUTE_NORMAL,
                         nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  bool ok = WriteFile(h, data.data(), DWORD(data.size()), &written, nullptr) && written == data.size();
  // Writing a stream counts as writing the file: its extracted time is put back.
  SetFileTime(h, nullptr, nullptr, &d.ftLastWriteTime);
  if (!CloseHandle(h)) ok = false;
  if (!ok) DeleteFileW(name.c_str());
  return ok;
}

uint64_t FsFreeSpace(const std::string& path) {
  ULARGE_INTEGER freeBytes;
  std::wstring w = Wide(path);
  if (!GetDiskFreeSpaceExW(w.c_str(), &freeBytes, nullptr, nullptr)) return UINT64_MAX;
  return freeBytes.QuadPart;
}

uint64_t FsNow() {
  FILETIME ft;
  GetSystemTimeAsFileTime(&ft);
  return FileTimeValue(ft);
}

uint32_t FsToDosTime(uint64_t filetime) {
  FILETIME utc, local;
  utc.dwLowDateTime = DWORD(filetime);
  utc.dwHighDateTime = DWORD(filetime >> 32);
  WORD date = 0, time = 0;
  if (!FileTimeToLocalFileTime(&utc, &local) || !FileTimeToDosDateTime(&local, &date, &time))
    return (1 << 21) | (1 << 16);  // 1980-01-01 00:00
  return (uint32_t(date) << 16) | time;
}

uint64_t FsFromDosTime(uint32_t dosTime) {
  FILETIME local, utc;
  if (!DosDateTimeToFileTime(WORD(dosTime >> 16), WORD(dosTime), &local) || !LocalFileTimeToFileTime(&local, &utc))
    return 0;
  return FileTimeValue(utc);
}

std::string AnsiToUtf8(const std::string& ansi) {
  if (ansi.empty()) return std::string();
  int n = MultiByteToWideChar(CP_ACP, 0, ansi.data(), int(ansi.size()), nullptr, 0);
  if (n <= 0) return std::string();
  std::wstring w(size_t(n), L'\0');
  MultiByteToWideChar(CP_ACP, 0, ansi.data(), int(ansi.size()), &w[0], n);
  return Utf16ToUtf8(std::u16string(w.begin(), w.end()));
}

bool Utf8ToAnsi(const std::string& utf8, std::string* ansi) {
  ansi->clear();
  if (utf8.empty()) return true;
  std::u16string u = Utf8ToUtf16(utf8);
  std::wstring w(u.begin(), u.end());
  BOOL usedDefault = FALSE;
  int n = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, w.data(), int(w.size()), nullptr, 0, "?", &usedDefault);
  if (n <= 0) return false;
  ansi->resize(size_t(n));
  WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, w.data(), int(w.size()), &(*ansi)[0], n, "?", &usedDefault);
  // A round trip catches what WC_NO_BEST_FIT_CHARS lets through under some code pages.
  return !usedDefault && AnsiToUtf8(*ansi) == Utf16ToUtf8(u);
}

}  // namespace arc
