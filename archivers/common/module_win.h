// What the library's own windows (the progress window, the password dialog)
// share: the module they belong to, and their texts for the wide calls.
#pragma once
#include <string>

#include <windows.h>

namespace arc {

// The module this code is linked into (the DLL, not the calling program):
// the windows' classes and dialog templates belong to it.
HINSTANCE ThisModule();

// UTF-8 text (the message table's) for SetWindowTextW and the like.
std::wstring Utf8ToWide(const std::string& utf8);

}  // namespace arc
