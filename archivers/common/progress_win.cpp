// Progress window: shown after half a second, pumped from the command's own
// thread, disables the owner like a modal dialog while it is up.
#include "common/progress_win.h"

#include <commctrl.h>
#include <shobjidl.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "common/module_win.h"
#include "common/syslib_win.h"
#include "common/text.h"

namespace arc {

const char kProgressClass[] = "QuorbelArchiverProgress";
static const wchar_t kProgressClassW[] = L"QuorbelArchiverProgress";

static const int kShowAfterMs = 500;
static const int kPumpEveryMs = 30;
static const int kSampleEveryMs = 500;
// The time left and the speed show once the command has run this long and
// done this share of its bytes.
static const int kEstimateAfterMs = 2000;
static const double kEstimateAfterShare = 0.02;
static const int kBarRange = 1000;
static const UINT kDpiChanged = 0x02E0;  // WM_DPICHANGED

// ---- the system: clock and taskbar list

static DWORD TickNow() { return GetTickCount(); }

// ole32 is loaded with the first window, from the system folder only, like
// comctl32: most commands never show the window.
typedef HRESULT(WINAPI* CoInitializeExFn)(void*, DWORD);
typedef void(WINAPI* CoUninitializeFn)(void);
typedef HRESULT(WINAPI* CoCreateInstanceFn)(REFCLSID, IUnknown*, DWORD, REFIID, void**);
static HMODULE Ole32() {
  static HMODULE ole = nullptr;
  if (!ole) ole = LoadSystemLibrary(L"ole32.dll");
  return ole;
}

// CLSID_TaskbarList and IID_ITaskbarList3 (shobjidl.h), here so that the
// libraries need no uuid library.
static const CLSID kClsidTaskbarList = {0x56FDF344, 0xFD6D, 0x11D0, {0x95, 0x8A, 0x00, 0x60, 0x97, 0xC9, 0xA0, 0x90}};
static const IID kIidTaskbarList3 = {0xEA1AFB91, 0x9E28, 0x4B86, {0x90, 0xE9, 0x9E, 0x9F, 0x8A, 0x5E, 0xEF, 0xAF}};

static ITaskbarList3* SystemTaskbar() {
  HMODULE ole = Ole32();
  CoCreateInstanceFn create = ole ? (CoCreateInstanceFn)(void*)GetProcAddress(ole, "CoCreateInstance") : nullptr;
  if (!create) return nullptr;
  ITaskbarList3* list = nullptr;
  if (FAILED(create(kClsidTaskbarList, nullptr, CLSCTX_INPROC_SERVER, kIidTaskbarList3, (void**)&list)) || !list)
    return nullptr;
  if (FAILED(list->HrInit())) {
    list->Release();
    return nullptr;
  }
  return list;
}

const ProgressSystem& SystemProgress() {
  static const ProgressSystem system = {TickNow, SystemTaskbar};
  return system;
}

// ---- DPI

// The DPI of the window's monitor: GetDpiForWindow where the system has it
// (Windows 10 1607), else the screen's LOGPIXELSY.
static UINT WindowDpi(HWND wnd) {
  typedef UINT(WINAPI * DpiFn)(HWND);
  static DpiFn dpiForWindow = (DpiFn)(void*)GetProcAddress(GetModuleHandleW(L"user32.dll"), "GetDpiForWindow");
  UINT dpi = dpiForWindow ? dpiForWindow(wnd) : 0;
  if (dpi == 0) {
    HDC dc = GetDC(nullptr);
    dpi = UINT(GetDeviceCaps(dc, LOGPIXELSY));
    ReleaseDC(nullptr, dc);
  }
  return dpi ? dpi : 96;
}

static UINT ScreenDpi() {
  HDC dc = GetDC(nullptr);
  UINT dpi = UINT(GetDeviceCaps(dc, LOGPIXELSY));
  ReleaseDC(nullptr, dc);
  return dpi ? dpi : 96;
}

// The frame around a client area at a DPI (AdjustWindowRectExForDpi where present).
static void AdjustForDpi(RECT* r, DWORD style, DWORD exStyle, UINT dpi) {
  typedef BOOL(WINAPI * AdjustFn)(RECT*, DWORD, BOOL, DWORD, UINT);
  static AdjustFn adjust =
      (AdjustFn)(void*)GetProcAddress(GetModuleHandleW(L"user32.dll"), "AdjustWindowRectExForDpi");
  if (!adjust || !adjust(r, style, FALSE, exStyle, dpi)) AdjustWindowRectEx(r, style, FALSE, exStyle);
}

// ---- texts

std::string ProgressTimeLeftText(double seconds) {
  unsigned s = seconds < 1 ? 1 : unsigned(std::ceil(seconds));
  if (s < 10) return Msg<kMsgProgressSecondsLeft>(s);
  if (s < 60) return Msg<kMsgProgressSecondsLeft>((s + 4) / 5 * 5);
  if (s < 3600) {
    s = (s + 9) / 10 * 10;  // a minute or more: to ten seconds
    if (s < 3600) return Msg<kMsgProgressMinutesLeft>(s / 60, s % 60);
  }
  unsigned m = (s + 59) / 60;  // an hour or more: to the minute
  return Msg<kMsgProgressHoursLeft>(m / 60, m % 60);
}

static std::string SpeedText(double bytesPerSecond) {
  double mb = bytesPerSecond / (1024.0 * 1024.0);
  char number[32];
  snprintf(number, sizeof number, mb < 100 ? "%.1f" : "%.0f", mb);
  return Msg<kMsgProgressSpeed>(number);
}

static MsgId TitleOf(MsgId action) {
  switch (action) {
    case kMsgProgressCompressing: return kMsgProgressTitleCompressing;
    case kMsgProgressExtracting: return kMsgProgressTitleExtracting;
    case kMsgProgressTesting: return kMsgProgressTitleTesting;
    case kMsgProgressMakingSfx: return kMsgProgressTitleMakingSfx;
    case kMsgProgressTakingLzh: return kMsgProgressTitleTakingLzh;
    default: return kMsgProgressTitleWorking;
  }
}

// The last part of a path ("C:\資料\資料.zip" gives "資料.zip").
static std::string FileNamePart(const std::string& path) {
  size_t cut = path.find_last_of("\\/");
  std::string name = cut == std::string::npos ? path : path.substr(cut + 1);
  return name.empty() ? path : name;
}

static void SetText(HWND wnd, const std::string& utf8) {
  std::wstring now = Utf8ToWide(utf8);
  wchar_t before[1024] = L"";
  GetWindowTextW(wnd, before, 1024);
  if (now != before) SetWindowTextW(wnd, now.c_str());
}

// ---- the window

ProgressWindow::ProgressWindow(HWND owner, MsgId action, const std::string& archiveUtf8, const ProgressSystem* system)
    : system_(system ? *system : SystemProgress()), owner_(owner), action_(action) {
  const std::string title = MsgFormat(TitleOf(action));
  title_ = archiveUtf8.empty() ? title : Msg<kMsgProgressTitleOf>(title, EscapeControls(FileNamePart(archiveUtf8)));
  prefix_ = MsgFormat(action);
  start_ = last_ = estimateFrom_ = system_.now();
}

ProgressWindow::~ProgressWindow() {
  if (taskbar_) {
    if (IsWindow(taskbarWnd_)) taskbar_->SetProgressState(taskbarWnd_, TBPF_NOPROGRESS);
    taskbar_->Release();
  }
  if (comStarted_) {
    CoUninitializeFn uninit = (CoUninitializeFn)(void*)GetProcAddress(Ole32(), "CoUninitialize");
    if (uninit) uninit();
  }
  // The owner is enabled before the window goes, so that activation returns to it.
  if (ownerDisabled_) EnableWindow(owner_, TRUE);
  if (wnd_) DestroyWindow(wnd_);
  if (font_) DeleteObject(font_);
}

void ProgressWindow::SetItem(const std::string& utf8Name) {
  item_ = utf8Name;
  itemChanged_ = true;
  Update(done_, total_);
}

bool ProgressWindow::Searching(uint64_t found) {
  searching_ = true;
  found_ = found;
  return Tick();
}

void ProgressWindow::SetFiles(uint64_t started, uint64_t files) {
  started_ = started;
  fileCount_ = files;
}

LRESULT CALLBACK ProgressWindow::WndProc(HWND wnd, UINT msg, WPARAM wp, LPARAM lp) {
  ProgressWindow* self = (ProgressWindow*)GetWindowLongPtrW(wnd, GWLP_USERDATA);
  switch (msg) {
    case WM_COMMAND:
      if (LOWORD(wp) == IDCANCEL && self) self->cancelled_ = true;
      return 0;
    case WM_CLOSE:
      if (self) self->cancelled_ = true;
      return 0;
    case kDpiChanged:
      if (self) self->Layout(HIWORD(wp), (const RECT*)lp);
      return 0;
  }
  return DefWindowProcW(wnd, msg, wp, lp);
}

// Registers the progress bar's class. comctl32 is loaded here, the first
// time a progress window is shown, and not with the library: loading it costs
// every command some 40 ms under Wine, and most never show the window. It is
// taken from the system folder only, and stays loaded (the class lives in it).
static void InitProgressBar() {
  static HMODULE comctl = nullptr;
  if (!comctl) comctl = LoadSystemLibrary(L"comctl32.dll");
  if (!comctl) return;
  typedef BOOL(WINAPI * InitFn)(const INITCOMMONCONTROLSEX*);
  InitFn init = (InitFn)(void*)GetProcAddress(comctl, "InitCommonControlsEx");
  INITCOMMONCONTROLSEX icc = {sizeof icc, ICC_PROGRESS_CLASS};
  if (init) init(&icc);
}

static const DWORD kStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU;
static const DWORD kExStyle = WS_EX_DLGMODALFRAME;

void ProgressWindow::Show() {
  HINSTANCE inst = ThisModule();
  WNDCLASSW wc;
  if (!GetClassInfoW(inst, kProgressClassW, &wc)) {
    InitProgressBar();
    ZeroMemory(&wc, sizeof wc);
    wc.lpfnWndProc = WndProc;
    wc.hInstance = inst;
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    wc.hbrBackground = (HBRUSH)(COLOR_BTNFACE + 1);
    wc.lpszClassName = kProgressClassW;
    if (!RegisterClassW(&wc)) return;
  }
  // Made hidden, laid out at its monitor's DPI, then shown.
  wnd_ = CreateWindowExW(kExStyle, kProgressClassW, Utf8ToWide(title_).c_str(), kStyle, CW_USEDEFAULT, 0, 400, 200,
                         owner_, nullptr, inst, nullptr);
  if (!wnd_) return;
  SetWindowLongPtrW(wnd_, GWLP_USERDATA, (LONG_PTR)this);
  const DWORD label = WS_CHILD | WS_VISIBLE | SS_NOPREFIX;
  auto make = [&](const wchar_t* cls, DWORD style, int id, const wchar_t* text) {
    return CreateWindowExW(0, cls, text, style, 0, 0, 10, 10, wnd_, (HMENU)(INT_PTR)id, inst, nullptr);
  };
  name_ = make(L"STATIC", label | SS_PATHELLIPSIS, kIdName, L"");
  bar_ = make(PROGRESS_CLASSW, WS_CHILD | WS_VISIBLE, kIdBar, L"");
  percent_ = make(L"STATIC", label, kIdPercent, L"");
  files_ = make(L"STATIC", label | SS_RIGHT, kIdFiles, L"");
  timeLeft_ = make(L"STATIC", label, kIdTimeLeft, L"");
  speed_ = make(L"STATIC", label | SS_RIGHT, kIdSpeed, L"");
  cancel_ = make(L"BUTTON", WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, IDCANCEL,
                 Utf8ToWide(Msg<kMsgProgressCancel>()).c_str());
  SendMessageW(bar_, PBM_SETRANGE32, 0, kBarRange);
  Layout(WindowDpi(wnd_), nullptr);
  if (owner_ && IsWindowEnabled(owner_)) {
    EnableWindow(owner_, FALSE);
    ownerDisabled_ = true;
  }
  itemChanged_ = true;
  Refresh(system_.now());
  ShowWindow(wnd_, SW_SHOWNORMAL);
  UpdateWindow(wnd_);
  // The taskbar button of the owner's top-level window (or of this window,
  // unowned) shows the same progress where the system has the taskbar list.
  HMODULE ole = system_.taskbar == SystemTaskbar ? Ole32() : nullptr;
  if (ole) {
    CoInitializeExFn init = (CoInitializeExFn)(void*)GetProcAddress(ole, "CoInitializeEx");
    HRESULT hr = init ? init(nullptr, COINIT_APARTMENTTHREADED) : E_FAIL;
    comStarted_ = hr == S_OK || hr == S_FALSE;  // each success is balanced at the end
  }
  taskbarWnd_ = owner_ ? GetAncestor(owner_, GA_ROOTOWNER) : wnd_;
  if (!taskbarWnd_) taskbarWnd_ = wnd_;
  taskbar_ = system_.taskbar ? system_.taskbar() : nullptr;
  if (taskbar_) taskbar_->SetProgressState(taskbarWnd_, TBPF_NORMAL);
  shownPermille_ = -1;
  Refresh(system_.now());
}

// Sizes and places everything in units of 1/96 inch at the given DPI: the
// message font of the system at that DPI, rows as high as its lines, the
// window centred on its owner and kept inside the work area of its monitor.
void ProgressWindow::Layout(UINT dpi, const RECT* suggested) {
  auto S = [dpi](int units) { return MulDiv(units, int(dpi), 96); };
  NONCLIENTMETRICSW ncm;
  ZeroMemory(&ncm, sizeof ncm);
  ncm.cbSize = sizeof ncm;
  HFONT font = nullptr;
  if (SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof ncm, &ncm, 0)) {
    // The system's metrics are for the DPI of the screen.
    ncm.lfMessageFont.lfHeight = MulDiv(ncm.lfMessageFont.lfHeight, int(dpi), int(ScreenDpi()));
    font = CreateFontIndirectW(&ncm.lfMessageFont);
  }
  if (!font) {
    LOGFONTW lf;
    ZeroMemory(&lf, sizeof lf);
    lf.lfHeight = -MulDiv(9, int(dpi), 72);
    lf.lfCharSet = DEFAULT_CHARSET;
    lstrcpyW(lf.lfFaceName, L"MS Shell Dlg 2");
    font = CreateFontIndirectW(&lf);
  }
  HDC dc = GetDC(wnd_);
  HGDIOBJ old = SelectObject(dc, font);
  TEXTMETRICW tm;
  GetTextMetricsW(dc, &tm);
  std::wstring cancelText = Utf8ToWide(Msg<kMsgProgressCancel>());
  SIZE cancelSize = {0, 0};
  GetTextExtentPoint32W(dc, cancelText.c_str(), int(cancelText.size()), &cancelSize);
  SelectObject(dc, old);
  ReleaseDC(wnd_, dc);

  const int margin = S(12), width = S(420);
  const int line = std::max(int(tm.tmHeight + tm.tmExternalLeading) + S(2), S(16));
  const int inner = width - 2 * margin, half = (inner - S(8)) / 2;
  int y = margin;
  struct Place {
    HWND wnd;
    int x, y, w, h;
  };
  Place places[7];
  int n = 0;
  places[n++] = {name_, margin, y, inner, line};
  y += line + S(6);
  places[n++] = {bar_, margin, y, inner, S(18)};
  y += S(18) + S(6);
  places[n++] = {percent_, margin, y, half, line};
  places[n++] = {files_, width - margin - half, y, half, line};
  y += line + S(2);
  places[n++] = {timeLeft_, margin, y, half, line};
  places[n++] = {speed_, width - margin - half, y, half, line};
  y += line + S(10);
  const int buttonW = std::max(S(88), int(cancelSize.cx) + S(24));
  const int buttonH = std::max(S(26), int(tm.tmHeight) + S(10));
  places[n++] = {cancel_, width - margin - buttonW, y, buttonW, buttonH};
  y += buttonH + margin;
  for (int i = 0; i < n; i++) {
    SendMessageW(places[i].wnd, WM_SETFONT, (WPARAM)font, FALSE);
    SetWindowPos(places[i].wnd, nullptr, places[i].x, places[i].y, places[i].w, places[i].h,
                 SWP_NOZORDER | SWP_NOACTIVATE);
  }
  if (font_) DeleteObject(font_);
  font_ = font;

  RECT r = {0, 0, width, y};
  AdjustForDpi(&r, kStyle, kExStyle, dpi);
  int w = r.right - r.left, h = r.bottom - r.top;
  int x, top;
  if (suggested) {
    x = suggested->left, top = suggested->top;
  } else {
    RECT o;
    HWND around = owner_ && IsWindowVisible(owner_) ? owner_ : nullptr;
    if (around && GetWindowRect(around, &o)) {
      x = o.left + (o.right - o.left - w) / 2;
      top = o.top + (o.bottom - o.top - h) / 2;
    } else {
      x = (GetSystemMetrics(SM_CXSCREEN) - w) / 2;
      top = (GetSystemMetrics(SM_CYSCREEN) - h) / 2;
    }
  }
  // Whole and inside the work area of the monitor it lands on.
  RECT want = {x, top, x + w, top + h};
  MONITORINFO mi;
  mi.cbSize = sizeof mi;
  RECT work;
  if (GetMonitorInfoW(MonitorFromRect(&want, MONITOR_DEFAULTTONEAREST), &mi)) work = mi.rcWork;
  else SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  if (x + w > work.right) x = work.right - w;
  if (top + h > work.bottom) top = work.bottom - h;
  if (x < work.left) x = work.left;
  if (top < work.top) top = work.top;
  SetWindowPos(wnd_, nullptr, x, top, w, h, SWP_NOZORDER | SWP_NOACTIVATE);
  InvalidateRect(wnd_, nullptr, TRUE);
}

// Bytes a second over each half second, smoothed (the first half second
// after the first bytes is the start); the time left counts
// down steadily from its last value and is set again only when the estimate
// has moved away from it by more than a fifth (and 3 s).
void ProgressWindow::Estimate(DWORD now) {
  if (sampleAt_ == 0 && done_ == 0) return;
  if (sampleAt_ == 0) {
    sampleAt_ = now, sampleDone_ = done_;
    return;
  }
  DWORD span = now - sampleAt_;
  if (span < DWORD(kSampleEveryMs)) return;
  double recent = double(done_ - sampleDone_) * 1000.0 / span;
  rate_ = rate_ <= 0 ? recent : rate_ + (recent - rate_) * 0.25;
  sampleAt_ = now, sampleDone_ = done_;
  if (now - estimateFrom_ < DWORD(kEstimateAfterMs) || total_ == 0 ||
      double(done_) < kEstimateAfterShare * double(total_) || rate_ <= 0)
    return;
  double estimate = double(total_ - std::min(done_, total_)) / rate_;
  double counting = leftSeconds_ - (now - leftAt_) / 1000.0;
  if (!shownLeft_ || std::fabs(estimate - counting) > std::max(3.0, counting / 5)) {
    leftSeconds_ = estimate;
    leftAt_ = now;
  }
  shownLeft_ = true;
}

void ProgressWindow::Refresh(DWORD now) {
  if (searching_) {
    SetText(name_, Msg<kMsgProgressSearching>(GroupedSize(found_)));
    return;
  }
  if (itemChanged_) {
    SetWindowTextW(name_, Utf8ToWide(prefix_ + EscapeControls(item_)).c_str());
    itemChanged_ = false;
  }
  int permille = total_ == 0 ? 0 : done_ >= total_ ? kBarRange : int(done_ * kBarRange / total_);
  if (permille != shownPermille_) {
    SendMessageW(bar_, PBM_SETPOS, WPARAM(permille), 0);
    SetText(percent_, Msg<kMsgProgressPercent>(unsigned(permille / 10)));
    if (taskbar_) taskbar_->SetProgressValue(taskbarWnd_, ULONGLONG(permille), ULONGLONG(kBarRange));
    shownPermille_ = permille;
  }
  if (fileCount_ > 0)
    SetText(files_, Msg<kMsgProgressFiles>(GroupedSize(std::min(started_, fileCount_)), GroupedSize(fileCount_)));
  Estimate(now);
  if (shownLeft_) {
    double left = leftSeconds_ - (now - leftAt_) / 1000.0;
    SetText(timeLeft_, ProgressTimeLeftText(left));
    SetText(speed_, SpeedText(rate_));
  }
}

// Dispatches what is waiting. A call back into the library from the owner's
// handlers meets the busy flag; WM_QUIT is put back for the caller's loop.
void ProgressWindow::Pump() {
  MSG msg;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) {
      PostQuitMessage(int(msg.wParam));
      cancelled_ = true;
      break;
    }
    if (wnd_ && msg.message == WM_KEYDOWN && msg.wParam == VK_ESCAPE) cancelled_ = true;
    if (wnd_ && IsDialogMessageA(wnd_, &msg)) continue;
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
}

bool ProgressWindow::Update(uint64_t done, uint64_t total) {
  // Kept on every call, so that the next refresh shows the latest, whichever
  // call it comes from (a new file's name often comes first after a wait).
  done_ = done;
  total_ = total;
  if (searching_) {  // the files are found: the name and the counts from here on
    searching_ = false;
    itemChanged_ = true;
    estimateFrom_ = system_.now();
  }
  return Tick();
}

// Shows the window after its delay, refreshes and pumps it, at most every 30 ms.
bool ProgressWindow::Tick() {
  DWORD now = system_.now();
  if (now - last_ < DWORD(kPumpEveryMs)) return !cancelled_;
  last_ = now;
  if (!wnd_ && now - start_ >= DWORD(kShowAfterMs)) Show();
  if (!wnd_) return !cancelled_;
  Refresh(now);
  Pump();
  return !cancelled_;
}

}  // namespace arc
