// The libraries' progress window itself, driven the way a command drives it
// (SetFiles, SetItem, Update) with a clock and a taskbar list of the test's
// own, read back with GetWindowTextW: title, the current name (Unicode, no
// best-fit), percentage, files started of all, the time left (only after 2 s
// and 2 % of the bytes, and steady), the speed, in Japanese and English; the
// taskbar button of the owner's top-level window follows the bar; cancel,
// Escape and closing end the command; while the command looks for its files,
// the number found (and a cancel ends the walk); every control lies inside the window
// and the window inside the work area.
//
//   progress_window_test              every check, at the prefix's DPI
//   progress_window_test layout DPI   the layout only, the DPI expected
//   progress_window_test shot DPI     the same, then the window stays up
//                                     until the file named by QUORBEL_SHOT_DONE
//                                     exists (a screenshot is taken meanwhile)
//   progress_window_test shot DPI walk  the same for the window of a command
//                                     still walking its folders
#include <windows.h>

#include <shobjidl.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common/messages.h"
#include "common/progress_win.h"

static int gFailures;

static void Check(bool ok, const std::string& row, const std::string& what) {
  if (!ok) {
    printf("FAIL %s: %s\n", row.c_str(), what.c_str());
    gFailures++;
  }
}

static std::string Utf8(const std::wstring& w) {
  char buf[4096] = "";
  WideCharToMultiByte(CP_UTF8, 0, w.c_str(), -1, buf, sizeof buf, nullptr, nullptr);
  return buf;
}

static std::wstring Wide(const char* utf8) {
  wchar_t buf[2048] = L"";
  MultiByteToWideChar(CP_UTF8, 0, utf8, -1, buf, 2048);
  return buf;
}

static std::wstring TextOf(HWND wnd) {
  wchar_t buf[1024] = L"";
  if (wnd) GetWindowTextW(wnd, buf, 1024);
  return buf;
}

// row: expected and got, both shown on failure.
static void CheckText(const std::string& row, HWND wnd, const char* expectedUtf8) {
  std::wstring got = TextOf(wnd);
  Check(got == Wide(expectedUtf8), row, std::string("expected \"") + expectedUtf8 + "\", got \"" + Utf8(got) + "\"");
}

// ---- the clock and the taskbar list of the test

static DWORD gNow = 100000;
static DWORD FakeNow() { return gNow; }

struct TaskbarCall {
  std::string what;
  HWND wnd;
  ULONGLONG a, b;
};

class FakeTaskbar : public ITaskbarList3 {
 public:
  std::vector<TaskbarCall> calls;
  LONG refs = 1;
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** out) override {
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs; }
  ULONG STDMETHODCALLTYPE Release() override {
    calls.push_back({"Release", nullptr, 0, 0});
    return --refs;
  }
  HRESULT STDMETHODCALLTYPE HrInit() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE AddTab(HWND) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE DeleteTab(HWND) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE ActivateTab(HWND) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE SetActiveAlt(HWND) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE MarkFullscreenWindow(HWND, WINBOOL) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE SetProgressValue(HWND wnd, ULONGLONG done, ULONGLONG total) override {
    calls.push_back({"SetProgressValue", wnd, done, total});
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE SetProgressState(HWND wnd, TBPFLAG flags) override {
    calls.push_back({"SetProgressState", wnd, ULONGLONG(flags), 0});
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE RegisterTab(HWND, HWND) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE UnregisterTab(HWND) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE SetTabOrder(HWND, HWND) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE SetTabActive(HWND, HWND, DWORD) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE ThumbBarAddButtons(HWND, UINT, LPTHUMBBUTTON) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE ThumbBarUpdateButtons(HWND, UINT, LPTHUMBBUTTON) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE ThumbBarSetImageList(HWND, HIMAGELIST) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE SetOverlayIcon(HWND, HICON, LPCWSTR) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE SetThumbnailTooltip(HWND, LPCWSTR) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE SetThumbnailClip(HWND, RECT*) override { return S_OK; }
};

static FakeTaskbar* gTaskbar;
static ITaskbarList3* FakeTaskbarList() {
  if (!gTaskbar) return nullptr;
  gTaskbar->AddRef();
  return gTaskbar;
}
static const arc::ProgressSystem kFake = {FakeNow, FakeTaskbarList};

static HWND Item(HWND wnd, int id) { return GetDlgItem(wnd, id); }

static const uint64_t MiB = 1024 * 1024;

// ---- the layout

static UINT ExpectedDpi() {
  HDC dc = GetDC(nullptr);
  UINT dpi = UINT(GetDeviceCaps(dc, LOGPIXELSY));
  ReleaseDC(nullptr, dc);
  return dpi;
}

// Every control inside the client area and clear of the others; the window
// inside the work area; texts that fit their controls; sizes that grow with the DPI.
static void CheckLayout(const std::string& row, HWND wnd, UINT dpi) {
  RECT client, frame;
  GetClientRect(wnd, &client);
  GetWindowRect(wnd, &frame);
  MONITORINFO mi;
  mi.cbSize = sizeof mi;
  GetMonitorInfoW(MonitorFromWindow(wnd, MONITOR_DEFAULTTONEAREST), &mi);
  const RECT& work = mi.rcWork;
  char where[200];
  snprintf(where, sizeof where, "window %ld,%ld-%ld,%ld, work area %ld,%ld-%ld,%ld", frame.left, frame.top, frame.right,
           frame.bottom, work.left, work.top, work.right, work.bottom);
  Check(frame.left >= work.left && frame.top >= work.top && frame.right <= work.right && frame.bottom <= work.bottom,
        row, std::string("the window lies inside the work area: ") + where);
  const int ids[] = {arc::ProgressWindow::kIdName,     arc::ProgressWindow::kIdBar,   arc::ProgressWindow::kIdPercent,
                     arc::ProgressWindow::kIdFiles,    arc::ProgressWindow::kIdTimeLeft,
                     arc::ProgressWindow::kIdSpeed,    IDCANCEL};
  std::vector<RECT> rects;
  HFONT font = (HFONT)SendMessageW(Item(wnd, IDCANCEL), WM_GETFONT, 0, 0);
  HDC dc = GetDC(wnd);
  HGDIOBJ old = SelectObject(dc, font);
  TEXTMETRICW tm;
  GetTextMetricsW(dc, &tm);
  for (int id : ids) {
    HWND c = Item(wnd, id);
    RECT r;
    GetWindowRect(c, &r);
    MapWindowPoints(nullptr, wnd, (POINT*)&r, 2);
    char what[160];
    snprintf(what, sizeof what, "control %d at %ld,%ld-%ld,%ld lies inside the client area 0,0-%ld,%ld", id, r.left,
             r.top, r.right, r.bottom, client.right, client.bottom);
    Check(c && r.left >= 0 && r.top >= 0 && r.right <= client.right && r.bottom <= client.bottom && r.right > r.left &&
              r.bottom > r.top,
          row, what);
    for (size_t k = 0; k < rects.size(); k++) {
      RECT both;
      snprintf(what, sizeof what, "control %d does not overlap control %d", id, ids[k]);
      Check(!IntersectRect(&both, &r, &rects[k]), row, what);
    }
    rects.push_back(r);
    // Texts fit: one line of the font in height, the button's text in width.
    if (id != arc::ProgressWindow::kIdBar) {
      snprintf(what, sizeof what, "control %d is as high as a line of its font (%ld < %ld)", id, r.bottom - r.top,
               tm.tmHeight);
      Check(r.bottom - r.top >= tm.tmHeight, row, what);
    }
  }
  std::wstring cancel = TextOf(Item(wnd, IDCANCEL));
  SIZE extent;
  GetTextExtentPoint32W(dc, cancel.c_str(), int(cancel.size()), &extent);
  SelectObject(dc, old);
  ReleaseDC(wnd, dc);
  Check(rects.back().right - rects.back().left > extent.cx, row, "the cancel button's text fits its width");
  // Scaled: the client area is 420 units wide at the window's DPI.
  int width = MulDiv(420, int(dpi), 96);
  char what[120];
  snprintf(what, sizeof what, "the client area is %d pixels wide at %u DPI, not %ld", width, dpi, client.right);
  Check(client.right == width, row, what);
  LOGFONTW lf;
  GetObjectW(font, sizeof lf, &lf);
  snprintf(what, sizeof what, "the font grows with the DPI (%ld pixels high at %u DPI)", lf.lfHeight, dpi);
  Check(abs(lf.lfHeight) * 96 >= 10 * int(dpi) || tm.tmHeight * 96 >= 12 * int(dpi), row, what);
}

// The window of a command that has run a while: name, counts and bytes, an estimate.
static arc::ProgressWindow* Running(HWND owner) {
  gNow = 100000;
  arc::ProgressWindow* w = new arc::ProgressWindow(owner, arc::kMsgProgressCompressing, u8"C:\\資料\\資料.zip", &kFake);
  w->SetFiles(1, 20000);
  uint64_t done = 0;
  for (int i = 0; i < 40; i++) {
    gNow += 100;
    done += MiB;
    w->SetFiles(1234 + i, 20000);
    w->SetItem(u8"folder13/とても長い名前のファイル_ΩЖ😀_とても長い名前のファイル_とても長い名前.txt");
    w->Update(done, 100 * MiB);
  }
  return w;
}

// The window of a command still walking its folders.
static arc::ProgressWindow* Walking(HWND owner) {
  gNow = 100000;
  arc::ProgressWindow* w = new arc::ProgressWindow(owner, arc::kMsgProgressCompressing, u8"C:\\資料\\資料.zip", &kFake);
  for (int i = 0; i < 40; i++) {
    gNow += 100;
    w->Searching(uint64_t(i) * 300 + 345);
  }
  return w;
}

static int Layout(UINT expected, bool shot, bool walk) {
  Check(ExpectedDpi() == expected, "layout", "the prefix's DPI is " + std::to_string(expected) + ", the screen's " +
                                                 std::to_string(ExpectedDpi()));
  arc::SetLanguage(arc::Language::kJapanese);
  arc::ProgressWindow* w = walk ? Walking(nullptr) : Running(nullptr);
  HWND wnd = w->Window();
  Check(wnd != nullptr, "layout", "the window is shown");
  if (wnd) CheckLayout("layout at " + std::to_string(expected) + " DPI", wnd, expected);
  // Near a corner of the screen, owned by a window there, it stays inside the work area.
  RECT work;
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  HWND corner = CreateWindowExW(0, L"STATIC", L"owner", WS_POPUP | WS_VISIBLE, work.right - 60, work.bottom - 40, 50, 30,
                                nullptr, nullptr, nullptr, nullptr);
  arc::ProgressWindow* cornered = Running(corner);
  if (cornered->Window()) CheckLayout("owner in the corner at " + std::to_string(expected) + " DPI", cornered->Window(), expected);
  delete cornered;
  DestroyWindow(corner);
  if (shot && wnd) {
    const char* done = getenv("QUORBEL_SHOT_DONE");
    const char* ready = getenv("QUORBEL_SHOT_READY");
    if (ready) fclose(fopen(ready, "w"));
    for (int i = 0; i < 300 && done && GetFileAttributesA(done) == INVALID_FILE_ATTRIBUTES; i++) {
      MSG m;
      while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
      Sleep(50);
    }
  }
  delete w;
  return gFailures ? 1 : 0;
}

// ---- the texts

static void TimeLeftTexts() {
  struct Row {
    double seconds;
    const char* ja;
    const char* en;
  } rows[] = {
      {0.2, u8"残り 約 1 秒", "About 1 s left"},
      {5, u8"残り 約 5 秒", "About 5 s left"},
      {42, u8"残り 約 45 秒", "About 45 s left"},
      {61, u8"残り 約 1 分 10 秒", "About 1 min 10 s left"},
      {125, u8"残り 約 2 分 10 秒", "About 2 min 10 s left"},
      {3599, u8"残り 約 1 時間 0 分", "About 1 h 0 min left"},
      {3700, u8"残り 約 1 時間 2 分", "About 1 h 2 min left"},
  };
  for (const Row& r : rows) {
    arc::SetLanguage(arc::Language::kJapanese);
    std::string ja = arc::ProgressTimeLeftText(r.seconds);
    arc::SetLanguage(arc::Language::kEnglish);
    std::string en = arc::ProgressTimeLeftText(r.seconds);
    std::string row = "time left " + std::to_string(r.seconds);
    Check(ja == r.ja, row, std::string("expected \"") + r.ja + "\", got \"" + ja + "\"");
    Check(en == r.en, row, std::string("expected \"") + r.en + "\", got \"" + en + "\"");
  }
}

static void Texts(bool english) {
  const std::string row = english ? "English" : "Japanese";
  arc::SetLanguage(english ? arc::Language::kEnglish : arc::Language::kJapanese);
  HWND main = CreateWindowExW(0, L"STATIC", L"main", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100, 500, 400, nullptr,
                              nullptr, nullptr, nullptr);
  // The caller's window is a dialog owned by the main window: the taskbar
  // button is the main window's.
  HWND dialog = CreateWindowExW(0, L"STATIC", L"dialog", WS_POPUP | WS_CAPTION | WS_VISIBLE, 120, 120, 300, 200, main,
                                nullptr, nullptr, nullptr);
  FakeTaskbar taskbar;
  gTaskbar = &taskbar;
  gNow = 100000;
  arc::ProgressWindow* w =
      new arc::ProgressWindow(dialog, english ? arc::kMsgProgressExtracting : arc::kMsgProgressCompressing,
                              u8"C:\\資料\\資料.zip", &kFake);
  const uint64_t total = 100 * MiB;
  w->SetFiles(0, 20000);
  w->Update(0, total);
  Check(w->Window() == nullptr, row, "no window before half a second");
  // A wait (for the read-ahead), then a new file's name comes first: the bar
  // still shows the bytes counted in between.
  gNow += 510;
  w->SetFiles(1234, 20000);
  w->SetItem(u8"folder13/名前_ΩЖ😀.txt");
  HWND wnd = w->Window();
  Check(wnd != nullptr, row, "the window is shown after half a second");
  if (!wnd) return;
  Check(GetWindow(wnd, GW_OWNER) == dialog, row, "the window is owned by the caller's window");
  CheckText(row + " title", wnd, english ? u8"Extracting - 資料.zip" : u8"圧縮中 - 資料.zip");
  CheckText(row + " name", Item(wnd, arc::ProgressWindow::kIdName),
            english ? u8"Extracting: folder13/名前_ΩЖ😀.txt" : u8"圧縮しています: folder13/名前_ΩЖ😀.txt");
  CheckText(row + " files", Item(wnd, arc::ProgressWindow::kIdFiles),
            english ? "1,234 / 20,000 files" : u8"1,234 / 20,000 ファイル");
  CheckText(row + " percent at the start", Item(wnd, arc::ProgressWindow::kIdPercent), "0%");
  CheckText(row + " cancel", Item(wnd, IDCANCEL), english ? "Cancel" : u8"キャンセル");
  gNow += 10;
  w->Update(45 * MiB, total);  // within 30 ms of the last refresh: kept, not shown yet
  gNow += 400;
  w->SetFiles(1235, 20000);
  w->SetItem("b.txt");
  CheckText(row + " percent after a new name", Item(wnd, arc::ProgressWindow::kIdPercent), "45%");
  Check(SendMessageW(Item(wnd, arc::ProgressWindow::kIdBar), PBM_GETPOS, 0, 0) == 450, row,
        "the bar stands at 450 of 1000 after a new name");
  CheckText(row + " no time left yet", Item(wnd, arc::ProgressWindow::kIdTimeLeft), "");
  CheckText(row + " no speed yet", Item(wnd, arc::ProgressWindow::kIdSpeed), "");

  // Ten MiB a second, unevenly (9 and 11 MiB/s by turns, each for half a
  // second): the time left shows after two seconds and then never goes up.
  uint64_t done = 45 * MiB;
  std::vector<std::wstring> shown;
  for (int i = 0; i < 40; i++) {
    gNow += 100;
    done += (i / 5) % 2 ? 11 * MiB / 10 : 9 * MiB / 10;
    w->Update(done, total);
    shown.push_back(TextOf(Item(wnd, arc::ProgressWindow::kIdTimeLeft)));
    // from the first bytes after the window showed, 1.4 s have passed then
    if (i == 4) CheckText(row + " no time left before 2 s", Item(wnd, arc::ProgressWindow::kIdTimeLeft), "");
  }
  // 85 MiB done at about 10 MiB/s: 15 MiB left, a second and a half.
  std::wstring left = TextOf(Item(wnd, arc::ProgressWindow::kIdTimeLeft));
  size_t digit = left.find_first_of(L"0123456789");
  int seconds = digit == std::wstring::npos ? -1 : _wtoi(left.c_str() + digit);
  Check(seconds >= 1 && seconds <= 3 && left == Wide((english ? "About " + std::to_string(seconds) + " s left"
                                                               : u8"残り 約 " + std::to_string(seconds) + u8" 秒")
                                                         .c_str()),
        row, "the time left at 85 % is about 2 s: " + Utf8(left));
  std::wstring speed = TextOf(Item(wnd, arc::ProgressWindow::kIdSpeed));
  double mbs = _wtof(speed.c_str());
  Check(mbs >= 9 && mbs <= 11 && speed.find(english ? L" MB/s" : L" MB/\u79d2") == speed.size() - (english ? 5 : 5),
        row, "the speed is about 10 MB/s: " + Utf8(speed));
  const unsigned permille = unsigned(done * 1000 / total);  // 849: the tenths of a MiB are rounded down
  CheckText(row + " percent at 85 %", Item(wnd, arc::ProgressWindow::kIdPercent),
            (std::to_string(permille / 10) + "%").c_str());
  int previous = 1 << 30;
  for (const std::wstring& s : shown) {
    if (s.empty()) continue;
    int n = _wtoi(s.c_str() + s.find_first_of(L"0123456789"));
    Check(n <= previous, row, "the time left never goes up: " + Utf8(s));
    previous = n;
  }
  Check(previous != 1 << 30, row, "the time left was shown");
  // The taskbar button of the main window follows the bar.
  bool normal = false, value = false;
  for (const TaskbarCall& c : taskbar.calls) {
    Check(c.what == "Release" || c.wnd == main, row, "the taskbar calls name the main window");
    normal |= c.what == "SetProgressState" && c.a == TBPF_NORMAL;
    value |= c.what == "SetProgressValue" && c.a == permille && c.b == 1000;
  }
  Check(normal, row, "the taskbar button shows a normal progress");
  Check(value, row, "the taskbar button stands where the bar does");
  Check(!IsWindowEnabled(dialog), row, "the caller's window is disabled");
  // The cancel button, Escape and closing the window end the command.
  Check(w->Update(done, total), row, "no cancel before the button");
  PostMessageW(wnd, WM_COMMAND, IDCANCEL, 0);
  gNow += 40;
  Check(!w->Update(done, total), row, "the cancel button ends the command");
  delete w;
  Check(IsWindowEnabled(dialog), row, "the caller's window is enabled again");
  Check(!taskbar.calls.empty() && taskbar.calls.back().what == "Release", row, "the taskbar list is released");
  bool cleared = false;
  for (const TaskbarCall& c : taskbar.calls) cleared |= c.what == "SetProgressState" && c.a == TBPF_NOPROGRESS;
  Check(cleared, row, "the taskbar button's progress is cleared at the end");
  gTaskbar = nullptr;

  for (int way = 0; way < 2; way++) {
    gNow = 100000;
    arc::ProgressWindow x(main, arc::kMsgProgressTesting, "t.lzh", &kFake);
    gNow += 600;
    x.Update(1, 2);
    Check(x.Window() != nullptr, row, "a window without a taskbar list");
    if (!x.Window()) continue;
    if (way == 0) PostMessageW(x.Window(), WM_CLOSE, 0, 0);
    else PostMessageW(x.Window(), WM_KEYDOWN, VK_ESCAPE, 0);
    gNow += 40;
    Check(!x.Update(1, 2), row, way == 0 ? "closing the window ends the command" : "Escape ends the command");
  }
  DestroyWindow(dialog);
  DestroyWindow(main);
}

// While the command looks for its files: after the same half second, the
// number found in the name's place and nothing else; the cancel button ends
// the walk; then the first file's name, the percentage and the counts, and
// the time left only two seconds after the bytes began.
static void SearchTexts() {
  struct Row {
    arc::Language language;
    const char *title, *found, *name, *files;
  } rows[] = {
      {arc::Language::kJapanese, u8"圧縮中 - 資料.lzh", u8"ファイルを探しています… 12,345 個", u8"圧縮しています: a/b.txt",
       u8"1 / 12,000 ファイル"},
      {arc::Language::kEnglish, u8"Compressing - 資料.lzh", "Looking for files... 12,345 found", "Compressing: a/b.txt",
       "1 / 12,000 files"},
  };
  for (const Row& r : rows) {
    const std::string row = std::string("searching, ") + (r.language == arc::Language::kEnglish ? "English" : "Japanese");
    arc::SetLanguage(r.language);
    gNow = 100000;
    arc::ProgressWindow w(nullptr, arc::kMsgProgressCompressing, u8"C:\\資料.lzh", &kFake);
    Check(w.Searching(10), row, "no cancel before the button");
    Check(w.Window() == nullptr, row, "no window before half a second");
    gNow += 510;
    Check(w.Searching(12345), row, "no cancel before the button");
    HWND wnd = w.Window();
    Check(wnd != nullptr, row, "the window is shown after half a second of the walk");
    if (!wnd) continue;
    CheckText(row + " title", wnd, r.title);
    CheckText(row + " found", Item(wnd, arc::ProgressWindow::kIdName), r.found);
    CheckText(row + " no percent yet", Item(wnd, arc::ProgressWindow::kIdPercent), "");
    CheckText(row + " no files yet", Item(wnd, arc::ProgressWindow::kIdFiles), "");
    CheckText(row + " no time left yet", Item(wnd, arc::ProgressWindow::kIdTimeLeft), "");
    Check(SendMessageW(Item(wnd, arc::ProgressWindow::kIdBar), PBM_GETPOS, 0, 0) == 0, row, "the bar is empty");
    // Three seconds of walking, then the bytes at 1 MiB each 100 ms.
    gNow += 3000;
    w.Searching(20000);
    gNow += 40;
    w.SetFiles(1, 12000);
    w.SetItem("a/b.txt");
    CheckText(row + " name after the walk", Item(wnd, arc::ProgressWindow::kIdName), r.name);
    CheckText(row + " files after the walk", Item(wnd, arc::ProgressWindow::kIdFiles), r.files);
    CheckText(row + " percent after the walk", Item(wnd, arc::ProgressWindow::kIdPercent), "0%");
    for (int i = 1; i <= 15; i++) {
      gNow += 100;
      w.Update(uint64_t(i) * MiB, 20 * MiB);
    }
    CheckText(row + " no time left 1.5 s after the walk", Item(wnd, arc::ProgressWindow::kIdTimeLeft), "");
    for (int i = 16; i <= 19; i++) {
      gNow += 200;
      w.Update(uint64_t(i) * MiB, 20 * MiB);
    }
    Check(!TextOf(Item(wnd, arc::ProgressWindow::kIdTimeLeft)).empty(), row, "the time left 2 s after the walk");
  }
  // The cancel button during the walk.
  gNow = 100000;
  arc::ProgressWindow w(nullptr, arc::kMsgProgressCompressing, "a.7z", &kFake);
  gNow += 600;
  w.Searching(5);
  Check(w.Window() != nullptr, "searching, cancel", "the window is shown");
  if (w.Window()) PostMessageW(w.Window(), WM_COMMAND, IDCANCEL, 0);
  gNow += 40;
  Check(!w.Searching(6), "searching, cancel", "the cancel button ends the walk");
}

// The only texts before two seconds and 2 % of the bytes: no estimate.
static void NoEarlyEstimate() {
  arc::SetLanguage(arc::Language::kJapanese);
  gNow = 100000;
  arc::ProgressWindow w(nullptr, arc::kMsgProgressWorking, "", &kFake);
  for (int i = 1; i <= 50; i++) {
    gNow += 100;
    w.Update(uint64_t(i) * 1000, 1000 * 1000 * 1000);  // 5 seconds, far below 2 %
  }
  CheckText("slow job title", w.Window(), u8"処理中");
  CheckText("slow job", GetDlgItem(w.Window(), arc::ProgressWindow::kIdTimeLeft), "");
  CheckText("slow job files", GetDlgItem(w.Window(), arc::ProgressWindow::kIdFiles), "");
}

// The system's own taskbar list (Wine may have none): the window works either way.
static void SystemTaskbar() {
  ITaskbarList3* list = arc::SystemProgress().taskbar();
  printf("note: the system %s a taskbar list\n", list ? "has" : "lacks");
  if (list) list->Release();
  HWND main = CreateWindowExW(0, L"STATIC", L"main", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100, 300, 200, nullptr,
                              nullptr, nullptr, nullptr);
  {
    arc::ProgressWindow w(main, arc::kMsgProgressExtracting, "a.zip");
    w.SetFiles(1, 1);
    w.SetItem("a.txt");
    for (int i = 0; i < 40 && !w.Window(); i++) {
      Sleep(20);
      w.Update(uint64_t(i), 100);
    }
    Check(w.Window() != nullptr, "system taskbar", "the window shows with the system's clock and taskbar");
  }
  Check(IsWindowEnabled(main), "system taskbar", "the owner is enabled afterwards");
  DestroyWindow(main);
}

int main(int argc, char** argv) {
  SetProcessDPIAware();  // as Quorbel.exe does
  if (argc > 2 && (!strcmp(argv[1], "layout") || !strcmp(argv[1], "shot")))
    return Layout(UINT(atoi(argv[2])), !strcmp(argv[1], "shot"), argc > 3 && !strcmp(argv[3], "walk"));
  TimeLeftTexts();
  Texts(false);
  Texts(true);
  NoEarlyEstimate();
  SearchTexts();
  SystemTaskbar();
  Layout(ExpectedDpi(), false, false);
  Layout(ExpectedDpi(), false, true);
  if (gFailures) printf("%d failure(s)\n", gFailures);
  else printf("all passed\n");
  return gFailures ? 1 : 0;
}
