// The frame's file system on the Win32 wide API: UTF-8 paths become UTF-16
// absolute paths in the \\?\ form, file handles are buffered.
#include <windows.h>
#include <winternl.h>

#include <cstring>

#include "common/fsfailure.h"
#include "common/fsys.h"
#include "common/text.h"

namespace arc {

const char kPathSep = '\\';

// A relative path made absolute against the current folder ("\name": the
// root of its drive; "C:name": that drive's current folder), in UTF-8.
static std::string MadeAbsolute(const std::string& path) {
  if (IsAbsolutePath(path) || path.empty()) return path;
  if (path.size() >= 2 && path[1] == ':') {  // "C:name"
    std::u16string d = Utf8ToUtf16(path.substr(0, 2));
    wchar_t buf[MAX_PATH + 1];
    DWORD n = GetFullPathNameW(std::wstring(d.begin(), d.end()).c_str(), MAX_PATH + 1, buf, nullptr);
    if (n == 0 || n > MAX_PATH) return path;
    return Utf16ToUtf8(std::u16string(buf, buf + n)) + "\\" + path.substr(2);
  }
  DWORD n = GetCurrentDirectoryW(0, nullptr);
  std::wstring cur(n + 1, L'\0');
  n = GetCurrentDirectoryW(DWORD(cur.size()), &cur[0]);
  if (n == 0 || n >= cur.size()) return path;
  std::string base = LongPathForm(Utf16ToUtf8(std::u16string(cur.begin(), cur.begin() + n)), true);
  if (path[0] == '\\' || path[0] == '/') {
    size_t cut = base.size() >= 2 && base[1] == ':' ? 2 : base.find('\\', base.find('\\', 2) + 1);
    return (cut == std::string::npos ? base : base.substr(0, cut)) + path;
  }
  return base + "\\" + path;
}

// The path for the wide API: absolute, in the \\?\ form (\\?\UNC\ for a
// share), which Win32 passes on unchanged: no trailing dots or blanks dropped,
// no device names, no limit of MAX_PATH.
static std::wstring Wide(const std::string& utf8) {
  std::u16string u = Utf8ToUtf16(LongPathForm(MadeAbsolute(utf8)));
  std::wstring w(u.begin(), u.end());
  for (wchar_t& c : w)
    if (c == L'/') c = L'\\';
  return w;
}

static std::string Narrow(const wchar_t* w) {
  std::u16string u;
  for (; *w; w++) u.push_back(char16_t(*w));
  return Utf16ToUtf8(u);
}

// This thread's last failure (fsfailure.h) in a TLS slot: the fault in the
// top byte, the error code below (Win32 codes fit 24 bits). A slot, not
// thread_local, which would bring the emulated TLS of the runtime into the
// self-extracting program. Given back when the library is unloaded.
namespace {
struct TlsSlot {
  DWORD index = TlsAlloc();
  ~TlsSlot() {
    if (index != TLS_OUT_OF_INDEXES) TlsFree(index);
  }
};
const TlsSlot gFailureSlot;
}  // namespace
static const DWORD& kFailureSlot = gFailureSlot.index;

// (Without a slot, TLS_OUT_OF_INDEXES, the calls fail and nothing is noted.)
void FsNoteFailure(FsFault fault, uint32_t code) {
  TlsSetValue(kFailureSlot, (void*)(uintptr_t)((uint32_t(fault) << 24) | (code & 0xFFFFFF)));
}

FsFailure FsLastFailure() {
  FsFailure f;
  uint32_t v = uint32_t((uintptr_t)TlsGetValue(kFailureSlot));
  f.fault = FsFault(v >> 24);
  f.code = v & 0xFFFFFF;
  return f;
}

void FsClearFailure() { FsNoteFailure(FsFault::kNone, 0); }

// True when a name of the path is longer than any volume takes (255 UTF-16
// units) or the whole is beyond the \\?\ form's limit: the system then
// answers "not found" or "invalid name" as often as "too long".
static bool BeyondNameLimits(const wchar_t* w) {
  size_t run = 0, all = 0;
  for (; *w; w++, all++) {
    run = *w == L'\\' ? 0 : run + 1;
    if (run > 255 || all > 32767) return true;
  }
  return false;
}

// Notes why a call on path failed with the Win32 error code, for the line
// that reports it (fsfailure.h). "Access denied" has several causes that the
// user fixes differently: a read-only file, a file another program holds
// open (a rename over it is refused with this code too), or a real lack of
// rights. path is null when the call had none (a write).
static void NoteFailure(DWORD code, const wchar_t* path) {
  static const struct {
    uint16_t code;
    FsFault fault;
  } kCauses[] = {
      {ERROR_WRITE_PROTECT, FsFault::kReadOnly},      {6009 /* ERROR_FILE_READ_ONLY */, FsFault::kReadOnly},
      {ERROR_DISK_FULL, FsFault::kDiskFull},          {ERROR_HANDLE_DISK_FULL, FsFault::kDiskFull},
      {1295 /* ERROR_DISK_QUOTA_EXCEEDED */, FsFault::kDiskFull},
      {ERROR_FILENAME_EXCED_RANGE, FsFault::kPathTooLong},
      {ERROR_SHARING_VIOLATION, FsFault::kInUse},     {ERROR_LOCK_VIOLATION, FsFault::kInUse},
      {ERROR_USER_MAPPED_FILE, FsFault::kInUse},      {ERROR_ACCESS_DENIED, FsFault::kAccessDenied},
      {ERROR_FILE_NOT_FOUND, FsFault::kPathTooLong},  {ERROR_PATH_NOT_FOUND, FsFault::kPathTooLong},
      {ERROR_INVALID_NAME, FsFault::kPathTooLong},    {ERROR_BAD_PATHNAME, FsFault::kPathTooLong},
  };
  FsFault fault = FsFault::kOther;
  for (const auto& c : kCauses)
    if (c.code == code) fault = c.fault;
  if (fault == FsFault::kPathTooLong && code != ERROR_FILENAME_EXCED_RANGE && !(path && BeyondNameLimits(path))) {
    fault = FsFault::kOther;  // not found, or a bad name: no cause the user can act on here
  } else if (fault == FsFault::kAccessDenied && path) {
    DWORD attrib = GetFileAttributesW(path);
    if (attrib != INVALID_FILE_ATTRIBUTES && !(attrib & FILE_ATTRIBUTE_DIRECTORY)) {
      if (attrib & FILE_ATTRIBUTE_READONLY) {
        fault = FsFault::kReadOnly;
      } else {
        // An open for deleting, sharing everything, fails only when another
        // handle shares no deleting: the file is held open.
        HANDLE h = CreateFileW(path, DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                               OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
        if (h != INVALID_HANDLE_VALUE)
          CloseHandle(h);
        else if (GetLastError() == ERROR_SHARING_VIOLATION)
          fault = FsFault::kInUse;
      }
    }
  }
  FsNoteFailure(fault, code);
}

static void NoteLastFailure(const wchar_t* path) { NoteFailure(GetLastError(), path); }

static uint64_t FileTimeValue(const FILETIME& ft) { return (uint64_t(ft.dwHighDateTime) << 32) | ft.dwLowDateTime; }

static void FillInfo(DWORD attrib, DWORD tag, const FILETIME& mtime, DWORD sizeHigh, DWORD sizeLow, FileInfo* info) {
  info->attrib = attrib;
  info->reparseTag = (attrib & FILE_ATTRIBUTE_REPARSE_POINT) ? tag : 0;
  info->isDir = (attrib & FILE_ATTRIBUTE_DIRECTORY) != 0;
  info->isLink = IsLinkReparse(attrib, info->reparseTag);
  info->size = info->isDir ? 0 : (uint64_t(sizeHigh) << 32) | sizeLow;
  info->mtime = FileTimeValue(mtime);
}

bool FsStat(const std::string& path, FileInfo* info) {
  std::wstring w = Wide(path);
  WIN32_FILE_ATTRIBUTE_DATA d;
  if (!GetFileAttributesExW(w.c_str(), GetFileExInfoStandard, &d)) return false;
  DWORD tag = 0;
  if (d.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
    // Only the folder listing tells the reparse tag (a link, or a placeholder
    // of a file that is to be read as any other).
    WIN32_FIND_DATAW fd;
    HANDLE h = w.back() == L'\\' ? INVALID_HANDLE_VALUE : FindFirstFileW(w.c_str(), &fd);
    if (h != INVALID_HANDLE_VALUE) {
      tag = fd.dwReserved0;
      FindClose(h);
    }
  }
  FillInfo(d.dwFileAttributes, tag, d.ftLastWriteTime, d.nFileSizeHigh, d.nFileSizeLow, info);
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
    FillInfo(fd.dwFileAttributes, fd.dwReserved0, fd.ftLastWriteTime, fd.nFileSizeHigh, fd.nFileSizeLow, &it.info);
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
          if (!WriteFile(h_, p, want, &n, nullptr)) return Failed(GetLastError());
          if (n != want) return Failed(ERROR_DISK_FULL);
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
    if (!Flush()) return false;
    if (!SeekHandle(h_, pos)) return Failed(GetLastError());
    pos_ = pos;
    return true;
  }
  uint64_t Tell() override { return pos_ + used_; }
  bool Truncate() override { return Flush() && (SetEndOfFile(h_) || Failed(GetLastError())); }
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
    if (!CloseHandle(h_) && ok) ok = Failed(GetLastError());
    h_ = INVALID_HANDLE_VALUE;
    if (ok && !failed_) FsNoteSuccess();
    return ok && !failed_;
  }

 private:
  // Notes the cause and refuses every later write. A write that stops short
  // without an error is a full disk.
  bool Failed(DWORD code) {
    NoteFailure(code, nullptr);
    failed_ = true;
    return false;
  }
  bool Flush() {
    if (failed_) return false;
    size_t off = 0;
    while (off < used_) {
      DWORD n = 0;
      if (!WriteFile(h_, buf_ + off, DWORD(used_ - off), &n, nullptr)) return Failed(GetLastError());
      if (n == 0) return Failed(ERROR_DISK_FULL);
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
  std::wstring w = Wide(path);
  HANDLE h = CreateFileW(w.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    NoteLastFailure(w.c_str());
    return nullptr;
  }
  FsNoteSuccess();
  return std::unique_ptr<InFile>(new WinInFile(h));
}

std::unique_ptr<OutFile> FsCreate(const std::string& path, bool exclusive) {
  // A new name is made without following a link there: CREATE_NEW alone
  // follows a dangling link on Windows and creates its target.
  std::wstring w = Wide(path);
  HANDLE h = CreateFileW(w.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, exclusive ? CREATE_NEW : CREATE_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL | (exclusive ? FILE_FLAG_OPEN_REPARSE_POINT : 0), nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    NoteLastFailure(w.c_str());
    return nullptr;
  }
  FsNoteSuccess();
  return std::unique_ptr<OutFile>(new WinOutFile(h));
}

bool FsMakeDir(const std::string& path) {
  std::wstring w = Wide(path);
  if (CreateDirectoryW(w.c_str(), nullptr)) {
    FsNoteSuccess();
    return true;
  }
  DWORD code = GetLastError();
  FileInfo fi;
  if (FsStat(path, &fi) && fi.isDir) return true;
  NoteFailure(code, w.c_str());
  return false;
}

namespace {

typedef NTSTATUS(NTAPI* NtCreateFileFn)(PHANDLE, ACCESS_MASK, POBJECT_ATTRIBUTES, PIO_STATUS_BLOCK, PLARGE_INTEGER,
                                        ULONG, ULONG, ULONG, ULONG, PVOID, ULONG);
typedef NTSTATUS(NTAPI* NtQuerySecurityObjectFn)(HANDLE, SECURITY_INFORMATION, PSECURITY_DESCRIPTOR, ULONG, PULONG);
typedef NTSTATUS(NTAPI* NtSetSecurityObjectFn)(HANDLE, SECURITY_INFORMATION, PSECURITY_DESCRIPTOR);

// ntdll is in every process; taken by name so that no program that links the
// frame (the self-extracting stub) imports more than kernel32.
FARPROC NtEntry(const char* name) { return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), name); }

class WinHeldFolder : public HeldFolder {
 public:
  explicit WinHeldFolder(HANDLE h) : h_(h) {}
  ~WinHeldFolder() override { CloseHandle(h_); }

 private:
  HANDLE h_;
};

const ULONG kFileOpenIf = 3, kFileCreated = 2;
const ULONG kDirectoryFile = 0x1, kSynchronousIo = 0x20, kOpenForBackup = 0x4000, kOpenReparsePoint = 0x200000;

}  // namespace

FolderHold FsHoldFolder(const std::string& path, bool followLink, std::unique_ptr<HeldFolder>* held) {
  NtCreateFileFn create = (NtCreateFileFn)(void*)NtEntry("NtCreateFile");
  std::wstring w = Wide(path);
  while (w.size() > 7 && w.back() == L'\\') w.pop_back();
  // The NT form of the \\?\ path is \??\...; one call creates the folder or
  // opens the existing one, without following a link at the name, and the
  // handle (no FILE_SHARE_DELETE) keeps it from being renamed or removed.
  std::wstring nt = w.compare(0, 4, L"\\\\?\\") == 0 ? L"\\??\\" + w.substr(4) : w;
  HANDLE h = INVALID_HANDLE_VALUE;
  ULONG_PTR what = 0;
  if (create && nt.size() < 32760) {
    UNICODE_STRING name;
    name.Buffer = &nt[0];
    name.Length = USHORT(nt.size() * sizeof(wchar_t));
    name.MaximumLength = name.Length;
    OBJECT_ATTRIBUTES oa;
    InitializeObjectAttributes(&oa, &name, OBJ_CASE_INSENSITIVE, nullptr, nullptr);
    IO_STATUS_BLOCK io;
    HANDLE got = nullptr;
    NTSTATUS st = create(&got, FILE_LIST_DIRECTORY | FILE_TRAVERSE | FILE_READ_ATTRIBUTES | SYNCHRONIZE, &oa, &io,
                         nullptr, FILE_ATTRIBUTE_NORMAL, FILE_SHARE_READ | FILE_SHARE_WRITE, kFileOpenIf,
                         kDirectoryFile | kSynchronousIo | kOpenForBackup | (followLink ? 0 : kOpenReparsePoint),
                         nullptr, 0);
    if (st >= 0) {
      h = got;
      what = io.Information;
    }
  }
  if (h != INVALID_HANDLE_VALUE && what == kFileCreated) {
    FsNoteSuccess();
    held->reset(new WinHeldFolder(h));  // new: it cannot be a link
    return FolderHold::kHeld;
  }
  // An existing name is looked at by its path after it is held: under Wine a
  // handle does not show that it stands for a link, the folder listing does.
  FileInfo fi;
  bool found = FsStat(path, &fi);
  if (h != INVALID_HANDLE_VALUE) {
    if (found && fi.isDir && (followLink || !fi.isLink)) {
      FsNoteSuccess();
      held->reset(new WinHeldFolder(h));
      return FolderHold::kHeld;
    }
    CloseHandle(h);
  } else if (found ? fi.isDir && (followLink || !fi.isLink) : CreateDirectoryW(w.c_str(), nullptr) != 0) {
    // A file system that refuses the call (some network servers): the folder
    // is used as it was checked, without a hold.
    FsNoteSuccess();
    held->reset(new HeldFolder);
    return FolderHold::kHeld;
  }
  if (!found) {
    NoteLastFailure(w.c_str());  // why CreateDirectoryW could not make it
    return FolderHold::kFailed;
  }
  if (fi.isLink && !followLink) return FolderHold::kLink;
  return fi.isDir ? FolderHold::kFailed : FolderHold::kFile;
}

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

bool FsRemoveDir(const std::string& path) { return RemoveDirectoryW(Wide(path).c_str()) != 0; }

// Gives the file at from the security descriptor (owner, group, access list)
// and the attributes of the file at to, which it is about to replace:
// replacing by a rename would leave the new file the folder's inherited access
// list, looser than a stricter one of the old file. (ReplaceFileW does this
// too, but under Wine it removes the target of a file link at to.)
static void KeepSecurity(const std::wstring& from, const std::wstring& to) {
  NtQuerySecurityObjectFn query = (NtQuerySecurityObjectFn)(void*)NtEntry("NtQuerySecurityObject");
  NtSetSecurityObjectFn set = (NtSetSecurityObjectFn)(void*)NtEntry("NtSetSecurityObject");
  HANDLE old = CreateFileW(to.c_str(), READ_CONTROL | FILE_READ_ATTRIBUTES,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                           FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (old == INVALID_HANDLE_VALUE) return;  // nothing to replace
  BY_HANDLE_FILE_INFORMATION bi;
  DWORD attrib = GetFileInformationByHandle(old, &bi) ? bi.dwFileAttributes : 0;
  const SECURITY_INFORMATION what = DACL_SECURITY_INFORMATION;
  ULONG need = 0;
  std::vector<uint8_t> sd(512);
  NTSTATUS st = query ? query(old, what, sd.data(), ULONG(sd.size()), &need) : -1;
  if (st < 0 && need > sd.size() && need < (1u << 20)) {
    sd.resize(need);
    st = query(old, what, sd.data(), ULONG(sd.size()), &need);
  }
  CloseHandle(old);
  if (st >= 0 && set) {
    HANDLE neu = CreateFileW(from.c_str(), WRITE_DAC, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                             OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (neu != INVALID_HANDLE_VALUE) {
      set(neu, what, sd.data());
      CloseHandle(neu);
    }
  }
  const DWORD kept = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                     FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
  if (attrib & kept & ~FILE_ATTRIBUTE_ARCHIVE) SetFileAttributesW(from.c_str(), attrib & kept);
}

bool FsReplace(const std::string& from, const std::string& to, bool durable) {
  std::wstring f = Wide(from), t = Wide(to);
  KeepSecurity(f, t);
  if (MoveFileExW(f.c_str(), t.c_str(), MOVEFILE_REPLACE_EXISTING | (durable ? MOVEFILE_WRITE_THROUGH : 0))) {
    FsNoteSuccess();
    return true;
  }
  NoteLastFailure(t.c_str());  // what stands in the way is the file replaced
  // The new file took the old one's attributes: a read-only one could not be
  // removed by the caller now, and would stay behind as a temporary file.
  SetFileAttributesW(f.c_str(), FILE_ATTRIBUTE_NORMAL);
  return false;
}

bool FsFullPath(const std::string& path, std::string* full) {
  if (path.empty()) return false;
  std::string a = MadeAbsolute(path);
  if (!IsAbsolutePath(a)) return false;
  *full = LongPathForm(a, true);
  return true;
}

bool FsLongName(const std::string& path, std::string* name) {
  std::wstring w = Wide(path);
  if (w.empty() || w.back() == L'\\' || w.find_first_of(L"*?", 4) != std::wstring::npos) return false;
  // The listing matches a short name as well as a long one, and gives the long one.
  WIN32_FIND_DATAW fd;
  HANDLE h = FindFirstFileW(w.c_str(), &fd);
  if (h == INVALID_HANDLE_VALUE) return false;
  FindClose(h);
  *name = Narrow(fd.cFileName);
  return !name->empty();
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
