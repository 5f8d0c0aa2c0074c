// Loading a Windows library from the system folder only, never from the
// program's folder or the current one, where a planted copy could sit.
#pragma once
#include <windows.h>

namespace arc {

// The library name (such as L"comctl32.dll") from the system folder, or null.
HMODULE LoadSystemLibrary(const wchar_t* name);

}  // namespace arc
