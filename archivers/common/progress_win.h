// The progress window of a long command (Win32 layer).
#pragma once
#include <windows.h>

#include "common/frame.h"

namespace arc {

// Appears when the command has run for half a second: what it does with the
// current file, a bar and a cancel button, owned by the caller's window, which
// stays disabled while it is shown. Messages are pumped from Update, at most
// every 30 ms. The title is the library's name; action (UTF-8, from the
// message table) goes before the file's name: "圧縮しています: a.txt".
class ProgressWindow : public Progress {
 public:
  ProgressWindow(HWND owner, const char* title, const char* action);
  ~ProgressWindow() override;
  void SetItem(const std::string& utf8Name) override;
  bool Update(uint64_t done, uint64_t total) override;

  static LRESULT CALLBACK WndProc(HWND wnd, UINT msg, WPARAM wp, LPARAM lp);

 private:
  void Show();
  void Pump();
  HWND owner_, wnd_ = nullptr, text_ = nullptr, bar_ = nullptr;
  const char* title_;
  const char* action_;
  DWORD start_, last_;
  bool cancelled_ = false, ownerDisabled_ = false, itemChanged_ = false;
  std::string item_;
};

// The class name of the progress window, for tests that press its button.
extern const char kProgressClass[];

}  // namespace arc
