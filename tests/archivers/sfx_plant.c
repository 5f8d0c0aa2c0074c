/* A stand-in for a library that someone planted beside a downloaded program
   (built as version.dll and as uxtheme.dll): when it is loaded it leaves a
   file "<its own path>.loaded", which the test looks for. Its exports are
   those that system libraries import from the real one, so that a program
   that took it would still start. */
#include <windows.h>

static void Mark(HINSTANCE self)
{
  wchar_t path[MAX_PATH + 16];
  DWORD n = GetModuleFileNameW(self, path, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return;
  lstrcatW(path, L".loaded");
  HANDLE h = CreateFileW(path, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, 0, NULL);
  if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
}

BOOL WINAPI DllMain(HINSTANCE self, DWORD reason, LPVOID reserved)
{
  (void)reserved;
  if (reason == DLL_PROCESS_ATTACH) Mark(self);
  return TRUE;
}

__declspec(dllexport) DWORD WINAPI GetFileVersionInfoSizeW(LPCWSTR a, LPDWORD b) { (void)a; (void)b; return 0; }
__declspec(dllexport) BOOL WINAPI GetFileVersionInfoW(LPCWSTR a, DWORD b, DWORD c, LPVOID d) { (void)a; (void)b; (void)c; (void)d; return FALSE; }
__declspec(dllexport) BOOL WINAPI VerQueryValueW(LPCVOID a, LPCWSTR b, LPVOID* c, PUINT d) { (void)a; (void)b; (void)c; (void)d; return FALSE; }
__declspec(dllexport) DWORD WINAPI GetFileVersionInfoSizeA(LPCSTR a, LPDWORD b) { (void)a; (void)b; return 0; }
__declspec(dllexport) BOOL WINAPI GetFileVersionInfoA(LPCSTR a, DWORD b, DWORD c, LPVOID d) { (void)a; (void)b; (void)c; (void)d; return FALSE; }
__declspec(dllexport) BOOL WINAPI VerQueryValueA(LPCVOID a, LPCSTR b, LPVOID* c, PUINT d) { (void)a; (void)b; (void)c; (void)d; return FALSE; }
