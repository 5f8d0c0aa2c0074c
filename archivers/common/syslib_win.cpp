// Loading a Windows library from the system folder only (see syslib_win.h).
#include "common/syslib_win.h"

namespace arc {

HMODULE LoadSystemLibrary(const wchar_t* name) {
  HMODULE m = LoadLibraryExW(name, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  if (m) return m;
  // Windows 7 without the update that knows the flag: the full path.
  wchar_t path[MAX_PATH + 64];
  UINT n = GetSystemDirectoryW(path, MAX_PATH);
  if (n == 0 || n >= MAX_PATH || lstrlenW(name) > 62) return nullptr;
  lstrcatW(path, L"\\");
  lstrcatW(path, name);
  return LoadLibraryExW(path, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
}

}  // namespace arc
