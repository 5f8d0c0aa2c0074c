// The library's password dialog and the -p switch (Win32 layer).
#pragma once
#include <windows.h>

#include <string>

#include "common/frame.h"

namespace arc {

// A small modal dialog owned by the caller's window: the archive's name, a
// password box, OK and キャンセル; after a wrong password it says so.
class PasswordDialog : public PasswordPrompt {
 public:
  PasswordDialog(HWND owner, const std::string& utf8Archive) : owner_(owner), archive_(utf8Archive) {}
  bool Ask(bool retry, Password* out) override;

  static INT_PTR CALLBACK DialogProc(HWND dlg, UINT msg, WPARAM wp, LPARAM lp);

 private:
  HWND owner_;
  std::string archive_;
  bool retry_ = false;
  Password* out_ = nullptr;
};

// Control ids of the dialog, for tests that type into it.
enum { kPasswordEditId = 1001, kPasswordTextId = 1002 };

// Moves the password switch (switch letter, then the password in the ANSI
// code page, or in UTF-8 with utf8) out of the job's switches into
// job.password, wiping each copy. True when there was one.
bool TakePasswordSwitch(const char* name, Job& job, bool utf8 = false);

// The system's random source (BCryptGenRandom, else RtlGenRandom), for
// SetRandomSource.
bool SystemRandom(void* buf, size_t size);

}  // namespace arc
