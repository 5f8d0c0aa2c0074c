// The library's module handle and wide window texts (see module_win.h).
#include "common/module_win.h"

#include "common/text.h"

namespace arc {

HINSTANCE ThisModule() {
  HMODULE m = nullptr;
  GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                     (LPCSTR)&ThisModule, &m);
  return m;
}

std::wstring Utf8ToWide(const std::string& utf8) {
  std::u16string u = Utf8ToUtf16(utf8);
  return std::wstring(u.begin(), u.end());
}

}  // namespace arc
