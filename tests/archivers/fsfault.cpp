// fsfault: runs one command of an archiver library, as arccmd does, with the
// library's calls into kernel32 rerouted so that the file system fails the way
// a real Windows machine can and Wine, run by root, cannot: a folder on a
// read-only medium, a folder the user may not write to (root passes every
// access check), a volume with little free space. Or it holds a file open
// without sharing, as another program would.
//
//   fsfault [deny:CODE:PART]... [full:BYTES:PART]... LIBRARY @FILE
//   fsfault hold SHARE PATH
//
// deny: every call that creates, writes, replaces or deletes a path holding
// PART (case-insensitive, as the library passes it: \\?\Z:\...) fails with
// the Win32 error CODE; opening what exists there for reading works.
// full: the files created under PART may hold BYTES together; a write past
// that fails with ERROR_DISK_FULL, and the volume reports what is left free.
// hold: opens PATH with the share mode SHARE (0: none; 1: reading) and keeps
// it open until its standard input ends; prints "held" once it holds it.
#include <windows.h>
#include <winternl.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>
#include <string>
#include <vector>

typedef int(WINAPI* CommandFn)(HWND, LPCSTR, LPSTR, DWORD);
typedef NTSTATUS(NTAPI* NtCreateFileFn)(PHANDLE, ACCESS_MASK, POBJECT_ATTRIBUTES, PIO_STATUS_BLOCK, PLARGE_INTEGER,
                                        ULONG, ULONG, ULONG, ULONG, PVOID, ULONG);

namespace {

struct Deny {
  DWORD code;
  std::wstring part;
};
std::vector<Deny> gDeny;
std::wstring gFullPart;
ULONGLONG gFullBytes = 0, gFullUsed = 0;
std::set<HANDLE> gFullHandles;
std::mutex gLock;  // the library writes from several threads

NtCreateFileFn gRealNtCreateFile;

std::wstring Lower(std::wstring s) {
  for (wchar_t& c : s) c = towlower(c);
  return s;
}

bool Under(const wchar_t* path, const std::wstring& part) {
  return path && !part.empty() && Lower(path).find(part) != std::wstring::npos;
}

// The error of a deny rule for the path, 0 when none.
DWORD Denied(const wchar_t* path) {
  for (const Deny& d : gDeny)
    if (Under(path, d.part)) return d.code;
  return 0;
}

const DWORD kWriting = GENERIC_WRITE | GENERIC_ALL | FILE_WRITE_DATA | FILE_APPEND_DATA | DELETE | WRITE_DAC;

HANDLE WINAPI HookCreateFileW(LPCWSTR name, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES sa, DWORD disposition,
                              DWORD flags, HANDLE tmpl) {
  if ((access & kWriting) || disposition != OPEN_EXISTING) {
    if (DWORD code = Denied(name)) {
      SetLastError(code);
      return INVALID_HANDLE_VALUE;
    }
  }
  HANDLE h = CreateFileW(name, access, share, sa, disposition, flags, tmpl);
  if (h != INVALID_HANDLE_VALUE && (access & kWriting) && Under(name, gFullPart)) {
    std::lock_guard<std::mutex> lock(gLock);
    gFullHandles.insert(h);
  }
  return h;
}

BOOL WINAPI HookWriteFile(HANDLE h, LPCVOID data, DWORD size, LPDWORD written, LPOVERLAPPED ov) {
  {
    std::lock_guard<std::mutex> lock(gLock);
    if (gFullHandles.count(h)) {
      if (gFullUsed + size > gFullBytes) {
        if (written) *written = 0;
        SetLastError(ERROR_DISK_FULL);
        return FALSE;
      }
      gFullUsed += size;
    }
  }
  return WriteFile(h, data, size, written, ov);
}

BOOL WINAPI HookCloseHandle(HANDLE h) {
  {
    std::lock_guard<std::mutex> lock(gLock);
    gFullHandles.erase(h);
  }
  return CloseHandle(h);
}

BOOL WINAPI HookGetDiskFreeSpaceExW(LPCWSTR path, PULARGE_INTEGER avail, PULARGE_INTEGER total, PULARGE_INTEGER free) {
  BOOL ok = GetDiskFreeSpaceExW(path, avail, total, free);
  if (ok && Under(path, gFullPart)) {
    std::lock_guard<std::mutex> lock(gLock);
    if (avail) avail->QuadPart = gFullBytes - gFullUsed;
    if (free) free->QuadPart = gFullBytes - gFullUsed;
  }
  return ok;
}

BOOL WINAPI HookCreateDirectoryW(LPCWSTR path, LPSECURITY_ATTRIBUTES sa) {
  if (DWORD code = Denied(path)) {
    SetLastError(code);
    return FALSE;
  }
  return CreateDirectoryW(path, sa);
}

BOOL WINAPI HookMoveFileExW(LPCWSTR from, LPCWSTR to, DWORD flags) {
  DWORD code = Denied(to);
  if (!code) code = Denied(from);
  if (code) {
    SetLastError(code);
    return FALSE;
  }
  return MoveFileExW(from, to, flags);
}

BOOL WINAPI HookDeleteFileW(LPCWSTR path) {
  if (DWORD code = Denied(path)) {
    SetLastError(code);
    return FALSE;
  }
  return DeleteFileW(path);
}

BOOL WINAPI HookSetFileAttributesW(LPCWSTR path, DWORD attrib) {
  if (DWORD code = Denied(path)) {
    SetLastError(code);
    return FALSE;
  }
  return SetFileAttributesW(path, attrib);
}

// Folders are made (and held) through NtCreateFile: one that does not exist
// yet is refused under a deny rule, with the status Windows gives for the code.
NTSTATUS NTAPI HookNtCreateFile(PHANDLE h, ACCESS_MASK access, POBJECT_ATTRIBUTES oa, PIO_STATUS_BLOCK io,
                                PLARGE_INTEGER size, ULONG attrib, ULONG share, ULONG disposition, ULONG options,
                                PVOID ea, ULONG eaSize) {
  if (oa && oa->ObjectName && disposition != 1 /* FILE_OPEN */) {
    std::wstring nt(oa->ObjectName->Buffer, oa->ObjectName->Length / sizeof(wchar_t));
    std::wstring win = nt.compare(0, 4, L"\\??\\") == 0 ? L"\\\\?\\" + nt.substr(4) : nt;
    DWORD code = Denied(win.c_str());
    if (code && GetFileAttributesW(win.c_str()) == INVALID_FILE_ATTRIBUTES)
      return code == ERROR_WRITE_PROTECT ? NTSTATUS(0xC00000A2L) : NTSTATUS(0xC0000022L);
  }
  return gRealNtCreateFile(h, access, oa, io, size, attrib, share, disposition, options, ea, eaSize);
}

FARPROC WINAPI HookGetProcAddress(HMODULE module, LPCSTR name) {
  FARPROC p = GetProcAddress(module, name);
  if (p && HIWORD(name) && !strcmp(name, "NtCreateFile")) {
    gRealNtCreateFile = (NtCreateFileFn)(void*)p;
    return (FARPROC)(void*)HookNtCreateFile;
  }
  return p;
}

struct Hook {
  const char* name;
  void* with;
};
const Hook kHooks[] = {
    {"CreateFileW", (void*)HookCreateFileW},
    {"WriteFile", (void*)HookWriteFile},
    {"CloseHandle", (void*)HookCloseHandle},
    {"GetDiskFreeSpaceExW", (void*)HookGetDiskFreeSpaceExW},
    {"CreateDirectoryW", (void*)HookCreateDirectoryW},
    {"MoveFileExW", (void*)HookMoveFileExW},
    {"DeleteFileW", (void*)HookDeleteFileW},
    {"SetFileAttributesW", (void*)HookSetFileAttributesW},
    {"GetProcAddress", (void*)HookGetProcAddress},
};

// Points the library's imports of kernel32 at the hooks, by name.
int PatchImports(HMODULE module) {
  BYTE* base = (BYTE*)module;
  IMAGE_NT_HEADERS* nt = (IMAGE_NT_HEADERS*)(base + ((IMAGE_DOS_HEADER*)base)->e_lfanew);
  IMAGE_DATA_DIRECTORY dir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
  int patched = 0;
  for (IMAGE_IMPORT_DESCRIPTOR* d = (IMAGE_IMPORT_DESCRIPTOR*)(base + dir.VirtualAddress); d->Name; d++) {
    if (_stricmp((const char*)(base + d->Name), "kernel32.dll") != 0) continue;
    DWORD table = d->OriginalFirstThunk ? d->OriginalFirstThunk : d->FirstThunk;
    IMAGE_THUNK_DATA* names = (IMAGE_THUNK_DATA*)(base + table);
    IMAGE_THUNK_DATA* slots = (IMAGE_THUNK_DATA*)(base + d->FirstThunk);
    for (; names->u1.AddressOfData; names++, slots++) {
      if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
      const char* fn = (const char*)((IMAGE_IMPORT_BY_NAME*)(base + names->u1.AddressOfData))->Name;
      for (const Hook& h : kHooks) {
        if (strcmp(fn, h.name) != 0) continue;
        DWORD old;
        VirtualProtect(&slots->u1.Function, sizeof(void*), PAGE_READWRITE, &old);
        slots->u1.Function = (ULONG_PTR)h.with;
        VirtualProtect(&slots->u1.Function, sizeof(void*), old, &old);
        patched++;
      }
    }
  }
  return patched;
}

std::wstring Wide(const char* s) {
  wchar_t w[2048];
  MultiByteToWideChar(CP_ACP, 0, s, -1, w, 2048);
  return w;
}

int Hold(DWORD share, const char* path) {
  HANDLE h = CreateFileW(Wide(path).c_str(), GENERIC_READ | GENERIC_WRITE, share, nullptr, OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    fprintf(stderr, "fsfault: cannot open %s (%lu)\n", path, GetLastError());
    return 2;
  }
  printf("held\n");
  fflush(stdout);
  char buf[64];
  DWORD n;
  while (ReadFile(GetStdHandle(STD_INPUT_HANDLE), buf, sizeof buf, &n, nullptr) && n > 0) {
  }
  CloseHandle(h);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && !strcmp(argv[1], "hold")) return Hold(DWORD(strtoul(argv[2], nullptr, 10)), argv[3]);
  int i = 1;
  for (; i < argc; i++) {
    std::string rule = argv[i];
    size_t a = rule.find(':'), b = a == std::string::npos ? a : rule.find(':', a + 1);
    if (b == std::string::npos) break;
    std::wstring part = Lower(Wide(rule.substr(b + 1).c_str()));
    if (rule.compare(0, a, "deny") == 0) {
      gDeny.push_back({DWORD(strtoul(rule.c_str() + a + 1, nullptr, 10)), part});
    } else if (rule.compare(0, a, "full") == 0) {
      gFullBytes = strtoull(rule.c_str() + a + 1, nullptr, 10);
      gFullPart = part;
    } else {
      break;
    }
  }
  if (argc - i != 2 || argv[i + 1][0] != '@') {
    fprintf(stderr, "usage: fsfault [deny:CODE:PART]... [full:BYTES:PART]... LIBRARY @FILE | hold SHARE PATH\n");
    return 100;
  }
  HMODULE lib = LoadLibraryA(argv[i]);
  CommandFn command = lib ? (CommandFn)(void*)GetProcAddress(lib, MAKEINTRESOURCEA(1)) : nullptr;
  if (!command || PatchImports(lib) == 0) {
    fprintf(stderr, "fsfault: cannot load or patch %s\n", argv[i]);
    return 101;
  }
  FILE* f = fopen(argv[i + 1] + 1, "rb");
  if (!f) return 103;
  std::string text;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
  fclose(f);
  std::vector<char> out(65536);
  int r = command(nullptr, text.c_str(), out.data(), DWORD(out.size()));
  fwrite(out.data(), 1, strlen(out.data()), stdout);
  fflush(stdout);
  return r;
}
