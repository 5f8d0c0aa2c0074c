// The exports of an archiver library; the .def file gives ordinals 1 (command
// entry, CP932 text) and 10 (busy query), and exports the command entry for
// UTF-8 text by its name only.
#include <windows.h>

#include "common/frame.h"

extern "C" int WINAPI ArchiverCommand(HWND owner, LPCSTR command, LPSTR output, DWORD outputSize) {
  return arc::RunCommand(arc::kLibrary, owner, command, output, outputSize);
}

// The same command as ordinal 1, with the command text and the output in
// UTF-8: names CP932 cannot hold reach the archive whole.
extern "C" int WINAPI ArchiverCommandUtf8(HWND owner, LPCSTR commandUtf8, LPSTR outputUtf8, DWORD outputSize) {
  return arc::RunCommand(arc::kLibrary, owner, commandUtf8, outputUtf8, outputSize, arc::CommandText::kUtf8);
}

extern "C" BOOL WINAPI ArchiverIsBusy(void) { return arc::IsBusy() ? TRUE : FALSE; }
