/* The control of the planted-library test: a program that loads version.dll
   and uxtheme.dll by name with the default search order, as an unprotected
   program would, so the test sees that a planted copy beside it is taken. */
#include <windows.h>

int WINAPI WinMain(HINSTANCE a, HINSTANCE b, LPSTR c, int d)
{
  (void)a; (void)b; (void)c; (void)d;
  LoadLibraryW(L"version.dll");
  LoadLibraryW(L"uxtheme.dll");
  return 0;
}
