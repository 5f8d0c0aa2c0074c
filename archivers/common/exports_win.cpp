// The two exports of an archiver library; the .def file gives them ordinals
// 1 (command entry) and 10 (busy query).
#include <windows.h>

#include "common/frame.h"

extern "C" int WINAPI ArchiverCommand(HWND owner, LPCSTR command, LPSTR output, DWORD outputSize) {
  return arc::RunCommand(arc::kLibrary, owner, command, output, outputSize);
}

extern "C" BOOL WINAPI ArchiverIsBusy(void) { return arc::IsBusy() ? TRUE : FALSE; }
