// The progress window of a long command (Win32 layer).
#pragma once
#include <windows.h>

#include "common/frame.h"

struct ITaskbarList3;

namespace arc {

// What the window takes from the system; tests give their own.
struct ProgressSystem {
  DWORD (*now)();  // a clock in milliseconds
  // The taskbar's progress (CLSID_TaskbarList, initialised), or null where
  // the system has none; the window releases it.
  ITaskbarList3* (*taskbar)();
};
// GetTickCount and the shell's taskbar list.
const ProgressSystem& SystemProgress();

// Appears when the command has run for half a second, owned by the caller's
// window, which stays disabled while it is shown. Its title names the action
// and the archive ("圧縮中 - 資料.zip"); inside: the action and the current
// file's name ("圧縮しています: a.txt"), a bar, the percentage of the bytes,
// the files started of all ("1,234 / 20,000 ファイル"), the time left once
// it can be told, the speed, and a cancel button; while the command still
// looks for its files, the number found in place of the name ("ファイルを探して
// います… 12,345 個") and nothing else yet. The same progress shows on
// the taskbar button of the owner's top-level window where the system has the
// taskbar list. Laid out in units of the DPI of its monitor. Messages are
// pumped from Update, at most every 30 ms. Every text comes from the message
// table in the command's language.
class ProgressWindow : public Progress {
 public:
  ProgressWindow(HWND owner, MsgId action, const std::string& archiveUtf8, const ProgressSystem* system = nullptr);
  ~ProgressWindow() override;
  void SetItem(const std::string& utf8Name) override;
  bool Update(uint64_t done, uint64_t total) override;
  void SetFiles(uint64_t started, uint64_t files) override;
  bool Searching(uint64_t found) override;

  // The window once it is shown, else null (for tests).
  HWND Window() const { return wnd_; }

  static LRESULT CALLBACK WndProc(HWND wnd, UINT msg, WPARAM wp, LPARAM lp);

  // The controls' ids, for tests that read them.
  enum { kIdName = 101, kIdBar, kIdPercent, kIdFiles, kIdTimeLeft, kIdSpeed };

 private:
  void Show();
  void Layout(UINT dpi, const RECT* suggested);
  void Refresh(DWORD now);
  void Estimate(DWORD now);
  void Pump();
  bool Tick();
  const ProgressSystem& system_;
  HWND owner_, wnd_ = nullptr, name_ = nullptr, bar_ = nullptr, percent_ = nullptr, files_ = nullptr,
               timeLeft_ = nullptr, speed_ = nullptr, cancel_ = nullptr;
  HFONT font_ = nullptr;
  MsgId action_;
  std::string title_, prefix_;
  DWORD start_, last_;
  bool cancelled_ = false, ownerDisabled_ = false, itemChanged_ = false;
  // Looking for the files: found_ so far. The estimate counts from when the
  // bytes begin (estimateFrom_), not from the walk before them.
  bool searching_ = false;
  uint64_t found_ = 0;
  DWORD estimateFrom_;
  std::string item_;
  uint64_t done_ = 0, total_ = 0, started_ = 0, fileCount_ = 0;
  // The estimate: bytes a second, smoothed over samples of half a second;
  // the time left shown counts down from when it was last set.
  DWORD sampleAt_ = 0;
  uint64_t sampleDone_ = 0;
  double rate_ = 0;
  bool shownLeft_ = false;
  double leftSeconds_ = 0;
  DWORD leftAt_ = 0;
  int shownPermille_ = -1;
  ITaskbarList3* taskbar_ = nullptr;
  HWND taskbarWnd_ = nullptr;
  bool comStarted_ = false;
};

// The class name of the progress window, for tests that press its button.
extern const char kProgressClass[];

// The time left as the window shows it (tests): "残り 約 1 分 20 秒".
std::string ProgressTimeLeftText(double seconds);

}  // namespace arc
