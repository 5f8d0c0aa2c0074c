// Progress window: shown after half a second, pumped from the command's own
// thread, disables the owner like a modal dialog while it is up.
#include "common/progress_win.h"

#include <commctrl.h>

#include "common/module_win.h"
#include "common/syslib_win.h"
#include "common/text.h"

namespace arc {

const char kProgressClass[] = "QuorbelArchiverProgress";

static const int kShowAfterMs = 500;
static const int kPumpEveryMs = 30;

ProgressWindow::ProgressWindow(HWND owner, const char* title, const char* action)
    : owner_(owner), title_(title), action_(action), start_(GetTickCount()), last_(start_) {}

ProgressWindow::~ProgressWindow() {
  // The owner is enabled before the window goes, so that activation returns to it.
  if (ownerDisabled_) EnableWindow(owner_, TRUE);
  if (wnd_) DestroyWindow(wnd_);
}

void ProgressWindow::SetItem(const std::string& utf8Name) {
  item_ = utf8Name;
  itemChanged_ = true;
  Update(0, 0);
}

LRESULT CALLBACK ProgressWindow::WndProc(HWND wnd, UINT msg, WPARAM wp, LPARAM lp) {
  ProgressWindow* self = (ProgressWindow*)GetWindowLongPtrA(wnd, GWLP_USERDATA);
  switch (msg) {
    case WM_COMMAND:
      if (LOWORD(wp) == IDCANCEL && self) self->cancelled_ = true;
      return 0;
    case WM_CLOSE:
      if (self) self->cancelled_ = true;
      return 0;
  }
  return DefWindowProcA(wnd, msg, wp, lp);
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

void ProgressWindow::Show() {
  HINSTANCE inst = ThisModule();
  WNDCLASSA wc;
  if (!GetClassInfoA(inst, kProgressClass, &wc)) {
    InitProgressBar();
    ZeroMemory(&wc, sizeof wc);
    wc.lpfnWndProc = WndProc;
    wc.hInstance = inst;
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    wc.hbrBackground = (HBRUSH)(COLOR_BTNFACE + 1);
    wc.lpszClassName = kProgressClass;
    if (!RegisterClassA(&wc)) return;
  }
  RECT r = {0, 0, 360, 110};
  AdjustWindowRectEx(&r, WS_POPUP | WS_CAPTION | WS_SYSMENU, FALSE, WS_EX_DLGMODALFRAME);
  int w = r.right - r.left, h = r.bottom - r.top;
  int x = (GetSystemMetrics(SM_CXSCREEN) - w) / 2, y = (GetSystemMetrics(SM_CYSCREEN) - h) / 2;
  if (owner_) {
    RECT o;
    if (GetWindowRect(owner_, &o)) {
      x = o.left + (o.right - o.left - w) / 2;
      y = o.top + (o.bottom - o.top - h) / 2;
    }
  }
  wnd_ = CreateWindowExA(WS_EX_DLGMODALFRAME, kProgressClass, title_, WS_POPUP | WS_CAPTION | WS_SYSMENU,
                         x, y, w, h, owner_, nullptr, inst, nullptr);
  if (!wnd_) return;
  SetWindowLongPtrA(wnd_, GWLP_USERDATA, (LONG_PTR)this);
  HFONT font = (HFONT)GetStockObject(DEFAULT_GUI_FONT);
  text_ = CreateWindowExW(0, L"STATIC", L"", WS_CHILD | WS_VISIBLE | SS_PATHELLIPSIS | SS_NOPREFIX,
                          12, 10, 336, 18, wnd_, nullptr, inst, nullptr);
  bar_ = CreateWindowExA(0, PROGRESS_CLASSA, "", WS_CHILD | WS_VISIBLE, 12, 34, 336, 18, wnd_, nullptr, inst, nullptr);
  HWND button = CreateWindowExW(0, L"BUTTON", Utf8ToWide(Msg<kMsgProgressCancel>()).c_str(),
                                WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 264, 70, 84, 26, wnd_,
                                (HMENU)IDCANCEL, inst, nullptr);
  SendMessageA(text_, WM_SETFONT, (WPARAM)font, 0);
  SendMessageA(button, WM_SETFONT, (WPARAM)font, 0);
  SendMessageA(bar_, PBM_SETRANGE32, 0, 1000);
  if (owner_ && IsWindowEnabled(owner_)) {
    EnableWindow(owner_, FALSE);
    ownerDisabled_ = true;
  }
  ShowWindow(wnd_, SW_SHOWNORMAL);
  UpdateWindow(wnd_);
  itemChanged_ = true;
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
  DWORD now = GetTickCount();
  if (now - last_ < DWORD(kPumpEveryMs)) return !cancelled_;
  last_ = now;
  if (!wnd_ && now - start_ >= DWORD(kShowAfterMs)) Show();
  if (!wnd_) return !cancelled_;
  if (itemChanged_) {
    SetWindowTextW(text_, Utf8ToWide(action_ + item_).c_str());
    itemChanged_ = false;
  }
  if (total > 0) SendMessageA(bar_, PBM_SETPOS, WPARAM(done >= total ? 1000 : done * 1000 / total), 0);
  Pump();
  return !cancelled_;
}

}  // namespace arc
