// sfxstub.exe: the program part of a self-extracting archive. It finds the
// archive (LZH or 7z) after its own PE image, asks for the destination folder
// (by default a folder named after the program, beside it) and extracts
// there with a progress bar; with -o<folder> it extracts into that folder
// without its window. A file that is already there is replaced only when the
// user says so in the question 「上書きしますか？」, or when /y (replace them
// all) is given; /n keeps them all without asking. Exit code: 0 for success,
// else a result value of common/results.h (5: no archive part, 6: damaged,
// 8: unsafe entries refused, 9: cancelled).
//
// The windows are laid out in pixels of the screen's DPI (the program is DPI
// aware): every size comes from the DPI and from the measured texts.
//
// A self-extracting program usually runs from a downloads folder, where
// another file may have been planted under the name of a system library. The
// program imports only kernel32.dll and msvcrt.dll at start (the libraries
// that those import are known ones); its first act is to limit the library
// search to the system folder, and everything else is loaded after that from
// there: user32.dll and gdi32.dll through a table of entry points filled
// with GetProcAddress (under Wine user32 itself imports version.dll, which
// an import of user32 would look for beside the program before any of the
// program's code runs), and comctl32, shell32 and ole32. The load configuration also asks Windows (10 and later)
// to take the imports' own imports from the system folder.
#include <windows.h>
#include <commctrl.h>
#include <shlobj.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "common/fsys.h"
#include "common/syslib_win.h"
#include "common/text.h"
#include "sfx/sfxextract.h"
#include "sfx/sfxpart.h"

#ifndef LOAD_LIBRARY_SEARCH_SYSTEM32
#define LOAD_LIBRARY_SEARCH_SYSTEM32 0x00000800
#endif

namespace {

// Wide strings with a traits type of their own: only the members used here are
// compiled in, rather than the standard library's whole wstring.
struct WideTraits : std::char_traits<wchar_t> {};
typedef std::basic_string<wchar_t, WideTraits> WString;

// Texts of the window and the messages (CP932 literals). The window speaks
// Japanese; the details that end a message (the frame's output lines and
// reasons) come from the message table, in the user's UI language.
const char kTitleTail[] = " - 自己解凍";
const char kFolderLabel[] = "展開先のフォルダー(&F):";
const char kBrowseText[] = "参照(&B)...";
const char kOkText[] = "OK";
const char kCancelText[] = "キャンセル";
const char kSummaryText[] = "%s 個のファイル (%s バイト) を展開します。";
const char kExtractingText[] = "展開中: ";
const char kBrowseTitle[] = "展開先のフォルダーを選んでください。";
const char kNoArchiveText[] = "このプログラムには書庫が付いていないか、書庫が壊れています。";
const char kDoneStatus[] = "展開が終わりました: %s 個のファイル";
const char kKeptStatus[] = " (既存の %s 個は残しました)";
const char kFailedStatus[] = "展開できませんでした: ";
const char kOpenFolderText[] = "展開後にフォルダーを開く(&O)";
const char kQuestionText[] = "同じ名前のファイルがあります。上書きしますか？";
const char kExistingText[] = "今あるファイル: ";
const char kIncomingText[] = "書庫のファイル: ";
const char kFileSizeText[] = "%s バイト";
const char kYesText[] = "はい(&Y)";
const char kNoText[] = "いいえ(&N)";
const char kAllText[] = "すべて上書き(&A)";
const char kNoneText[] = "すべてスキップ(&S)";
const char kFailedText[] = "展開できなかったファイルがあります。";
const char kCancelledText[] = "展開を中止しました。";
const char kNoFolderText[] = "展開先のフォルダーを入力してください。";
const char kUnmarkedText[] = "展開したファイルに、インターネットから来たことを示す印 (Zone.Identifier) を付けられませんでした。";

// The entry points of user32.dll and gdi32.dll that the window uses, loaded
// after the library search is limited (see the top of this file).
#define SFX_UI_FUNCTIONS(X) X(AdjustWindowRect) X(CreateWindowExW) X(DefWindowProcW) X(DestroyWindow) X(DispatchMessageW) X(EnableWindow) X(GetMessageW) X(GetSystemMetrics) X(GetWindowTextLengthW) X(GetWindowTextW) X(IsDialogMessageW) X(LoadCursorW) X(LoadIconW) X(MessageBoxW) X(PeekMessageW) X(PostQuitMessage) X(RegisterClassW) X(SendMessageW) X(SetFocus) X(SetForegroundWindow) X(SetWindowTextW) X(ShowWindow) X(SystemParametersInfoW) X(TranslateMessage) X(UpdateWindow) X(CreateFontIndirectW) \
  X(GetDC) X(ReleaseDC) X(MoveWindow) X(SelectObject) X(GetTextExtentPoint32W) X(GetTextMetricsW) X(GetDeviceCaps) \
  X(GetFocus) X(GetDlgCtrlID)
struct UiFunctions {
#define SFX_DECLARE(name) decltype(&::name) name;
  SFX_UI_FUNCTIONS(SFX_DECLARE)
#undef SFX_DECLARE
};
UiFunctions ui;

enum { kIdEdit = 101, kIdBrowse = 102, kIdStatus = 103, kIdBar = 104, kIdLabel = 105, kIdOpenFolder = 106 };
// The buttons of the question (IDYES and IDNO besides), and its texts.
enum { kIdAll = 110, kIdNone = 111, kIdQuestion = 112, kIdName = 113, kIdExisting = 114, kIdIncoming = 115 };

// What to do with a file that is already there: ask, or the same for all.
enum class Replace { kAsk, kAll, kNone };

struct Stub {
  HINSTANCE instance;
  HWND win, label, edit, browse, ok, cancel, status, bar, openFolder;
  HFONT font;
  int dpi, textHeight;  // of the window being laid out
  HMODULE user, comctl, shell, ole;
  Replace replace;
  int answer;  // of the question on screen: IDYES, IDNO, kIdAll, kIdNone (0 while asking)
  WString exePath, title;
  arc::SfxKind kind;
  uint64_t offset, files, bytes;
  bool running, cancelled, finished;
  int exitCode;
  DWORD lastPump;
  int lastPos;
};
Stub g;

// CP932 text (the literals above) to UTF-16, whatever the system's code page.
WString Wide932(const std::string& s)
{
  int n = MultiByteToWideChar(932, 0, s.data(), (int)s.size(), nullptr, 0);
  WString w(n > 0 ? n : 0, L'\0');
  if (n > 0) MultiByteToWideChar(932, 0, s.data(), (int)s.size(), &w[0], n);
  return w;
}

WString WideUtf8(const std::string& s)
{
  int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), (int)s.size(), nullptr, 0);
  WString w(n > 0 ? n : 0, L'\0');
  if (n > 0) MultiByteToWideChar(CP_UTF8, 0, s.data(), (int)s.size(), &w[0], n);
  return w;
}

std::string Utf8(const WString& w)
{
  int n = WideCharToMultiByte(CP_UTF8, 0, w.data(), (int)w.size(), nullptr, 0, nullptr, nullptr);
  std::string s(n > 0 ? n : 0, '\0');
  if (n > 0) WideCharToMultiByte(CP_UTF8, 0, w.data(), (int)w.size(), &s[0], n, nullptr, nullptr);
  return s;
}

// Library search: the system folder only, before any library is loaded.
void RestrictLibrarySearch()
{
  typedef BOOL(WINAPI * SetDefaultFn)(DWORD);
  HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
  SetDefaultFn setDefault = kernel ? (SetDefaultFn)(void*)GetProcAddress(kernel, "SetDefaultDllDirectories") : nullptr;
  if (!setDefault || !setDefault(LOAD_LIBRARY_SEARCH_SYSTEM32)) SetDllDirectoryW(L"");
}

using arc::LoadSystemLibrary;

// Fills the table of user32 and gdi32 entry points; false when one is missing.
bool LoadUiFunctions()
{
  static int loaded = -1;
  if (loaded >= 0) return loaded != 0;  // once (the question may come without the window)
  loaded = 0;
  HMODULE user = LoadSystemLibrary(L"user32.dll");
  HMODULE gdi = LoadSystemLibrary(L"gdi32.dll");
  if (!user || !gdi) return false;
  g.user = user;
  // one loop over the names: the table holds nothing but the entry points, in this order
#define SFX_NAME(name) #name "\0"
  static const char kNames[] = SFX_UI_FUNCTIONS(SFX_NAME);
#undef SFX_NAME
  static_assert(sizeof(UiFunctions) % sizeof(FARPROC) == 0, "the table is entry points only");
  char* slot = reinterpret_cast<char*>(&ui);
  bool ok = true;
  for (const char* name = kNames; *name; name += strlen(name) + 1, slot += sizeof(FARPROC)) {
    FARPROC f = GetProcAddress(user, name);
    if (!f) f = GetProcAddress(gdi, name);
    ok = ok && f != nullptr;
    memcpy(slot, &f, sizeof f);
  }
  loaded = ok;
  return ok;
}

// Text of the output lines, for a message: the first few problems and the
// summary in a box, every problem on the standard error handle, where nothing
// is left out. A line of a problem has ": " between the name and the reason (in
// both languages of the message table); a line of a file that went well has not.
WString OutputText(const arc::Output& out, bool unattended)
{
  const std::vector<std::string>& lines = out.Lines();
  WString text;
  size_t shown = 0;
  for (size_t i = 0; i < lines.size(); i++) {
    if (lines[i].find(": ") == std::string::npos && i + 1 != lines.size())
      continue;  // the files that went well
    if (shown++ == 12 && !unattended) {
      text += L"...\r\n";
      i = lines.size() - 2;
      continue;
    }
    text += WideUtf8(lines[i]) + L"\r\n";
  }
  return text;
}

// A message: a box in the window mode, the standard error handle (when there
// is one) when the program runs unattended.
void Tell(const WString& text, bool unattended, UINT icon)
{
  if (!unattended && ui.MessageBoxW) {
    ui.MessageBoxW(g.win, text.c_str(), g.title.c_str(), MB_OK | icon);
    return;
  }
  HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
  if (err == nullptr || err == INVALID_HANDLE_VALUE) return;
  WString t = text + L"\r\n";
  // Text to read only: a character CP932 lacks shows as '?', never as a
  // best-fit look-alike (an e for an e acute, a backslash for a yen sign).
  int n = WideCharToMultiByte(932, WC_NO_BEST_FIT_CHARS, t.data(), (int)t.size(), nullptr, 0, "?", nullptr);
  std::string bytes(n > 0 ? n : 0, '\0');
  if (n > 0) WideCharToMultiByte(932, WC_NO_BEST_FIT_CHARS, t.data(), (int)t.size(), &bytes[0], n, "?", nullptr);
  DWORD written = 0;
  WriteFile(err, bytes.data(), (DWORD)bytes.size(), &written, nullptr);
}

void Pump()
{
  MSG m;
  while (ui.PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
    if (m.message == WM_QUIT) {
      ui.PostQuitMessage((int)m.wParam);
      g.cancelled = true;
      return;
    }
    if (!g.win || !ui.IsDialogMessageW(g.win, &m)) {
      ui.TranslateMessage(&m);
      ui.DispatchMessageW(&m);
    }
  }
}

// Progress of the extraction: the current file, the bar, and the messages of
// the window (so that cancel works) about 30 times a second.
class StubProgress : public arc::Progress {
 public:
  void SetItem(const std::string& name) override {
    if (g.status) ui.SetWindowTextW(g.status, (Wide932(kExtractingText) + WideUtf8(name)).c_str());
  }
  bool Update(uint64_t done, uint64_t total) override {
    if (!g.win) return true;
    DWORD now = GetTickCount();
    if (now - g.lastPump < 30) return !g.cancelled;
    g.lastPump = now;
    int pos = total ? (int)(done * 1000 / total) : 0;
    if (pos != g.lastPos && g.bar) ui.SendMessageW(g.bar, PBM_SETPOS, pos, 0);
    g.lastPos = pos;
    Pump();
    return !g.cancelled;
  }
};

// Opens the archive part; false when there is none (or it cannot be read).
std::unique_ptr<arc::InFile> OpenPart()
{
  std::unique_ptr<arc::InFile> f = arc::FsOpenRead(Utf8(g.exePath));
  if (!f) return nullptr;
  uint64_t size = f->Size();
  return std::unique_ptr<arc::InFile>(new arc::SubInFile(std::move(f), g.offset, size - g.offset));
}

// ---- layout: pixels of the window's DPI, sizes from the measured texts

// The DPI of a window: GetDpiForWindow where the system has it (Windows 10
// 1607 and later), else the screen's LOGPIXELSY; with the text height of the
// window's font.
void ReadDpi(HWND w)
{
  typedef UINT(WINAPI * DpiFn)(HWND);
  DpiFn forWindow = g.user ? (DpiFn)(void*)GetProcAddress(g.user, "GetDpiForWindow") : nullptr;
  g.dpi = forWindow ? (int)forWindow(w) : 0;
  HDC dc = ui.GetDC(w);
  if (g.dpi <= 0) g.dpi = dc ? ui.GetDeviceCaps(dc, LOGPIXELSY) : 96;
  if (g.dpi <= 0) g.dpi = 96;
  g.textHeight = MulDiv(16, g.dpi, 96);
  if (dc) {
    HGDIOBJ old = g.font ? ui.SelectObject(dc, g.font) : nullptr;
    TEXTMETRICW tm;
    if (ui.GetTextMetricsW(dc, &tm)) g.textHeight = tm.tmHeight;
    if (old) ui.SelectObject(dc, old);
    ui.ReleaseDC(w, dc);
  }
}

// Units of 1/96 inch at the window's DPI.
int Px(int units) { return MulDiv(units, g.dpi, 96); }

// The width of a text in the window's font.
int TextWidth(HWND w, const WString& text)
{
  SIZE size = {0, 0};
  HDC dc = ui.GetDC(w);
  if (!dc) return 0;
  HGDIOBJ old = g.font ? ui.SelectObject(dc, g.font) : nullptr;
  ui.GetTextExtentPoint32W(dc, text.c_str(), (int)text.size(), &size);
  if (old) ui.SelectObject(dc, old);
  ui.ReleaseDC(w, dc);
  return size.cx;
}

int ButtonWidth(HWND button)
{
  wchar_t text[64] = L"";
  ui.GetWindowTextW(button, text, 64);
  int need = TextWidth(button, text) + Px(24);
  return need > Px(86) ? need : Px(86);
}

int ButtonHeight() { return g.textHeight + Px(12) > Px(28) ? g.textHeight + Px(12) : Px(28); }

// The screen's work area (without the taskbar).
RECT WorkArea()
{
  RECT r = {0, 0, ui.GetSystemMetrics(SM_CXSCREEN), ui.GetSystemMetrics(SM_CYSCREEN)};
  ui.SystemParametersInfoW(SPI_GETWORKAREA, 0, &r, 0);
  return r;
}

// The widest client area that fits in the work area with the window's frame.
int MaxClientWidth(DWORD style)
{
  RECT frame = {0, 0, 0, 0};
  ui.AdjustWindowRect(&frame, style, FALSE);
  RECT work = WorkArea();
  return (work.right - work.left) - (frame.right - frame.left);
}

// Gives the window a client area of width x height, centred in the work area
// (a third from its top) and wholly inside it.
void PlaceWindow(HWND w, DWORD style, int width, int height)
{
  RECT r = {0, 0, width, height};
  ui.AdjustWindowRect(&r, style, FALSE);
  int ww = r.right - r.left, wh = r.bottom - r.top;
  RECT work = WorkArea();
  int x = work.left + ((work.right - work.left) - ww) / 2, y = work.top + ((work.bottom - work.top) - wh) / 3;
  if (x + ww > work.right) x = work.right - ww;
  if (y + wh > work.bottom) y = work.bottom - wh;
  if (x < work.left) x = work.left;
  if (y < work.top) y = work.top;
  ui.MoveWindow(w, x, y, ww, wh, FALSE);
}

HWND Child(HWND parent, const wchar_t* cls, const WString& text, DWORD style, int id)
{
  HWND c = ui.CreateWindowExW(lstrcmpW(cls, L"EDIT") == 0 ? WS_EX_CLIENTEDGE : 0, cls, text.c_str(),
                              WS_CHILD | WS_VISIBLE | style, 0, 0, 0, 0, parent, (HMENU)(INT_PTR)id, g.instance,
                              nullptr);
  if (c && g.font) ui.SendMessageW(c, WM_SETFONT, (WPARAM)g.font, FALSE);
  return c;
}

// The font of the windows (the system's message font), made once.
void MakeFont()
{
  if (g.font) return;
  NONCLIENTMETRICSW ncm;
  ZeroMemory(&ncm, sizeof ncm);
  ncm.cbSize = sizeof ncm;
  if (ui.SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof ncm, &ncm, 0)) g.font = ui.CreateFontIndirectW(&ncm.lfMessageFont);
}

// ---- the question 「上書きしますか？」

const wchar_t kQuestionClass[] = L"QuorbelSfxQuestion";
const DWORD kQuestionStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU;

LRESULT CALLBACK QuestionProc(HWND w, UINT msg, WPARAM wp, LPARAM lp)
{
  switch (msg) {
  case WM_COMMAND:
    switch (LOWORD(wp)) {
    case IDYES: case IDNO: case kIdAll: case kIdNone: g.answer = LOWORD(wp); return 0;
    case IDCANCEL: g.answer = IDNO; return 0;  // Esc keeps the file
    }
    break;
  case WM_CLOSE: g.answer = IDNO; return 0;
  case DM_GETDEFID: {  // Enter: the button with the focus, else いいえ
    int id = ui.GetDlgCtrlID(ui.GetFocus());
    return MAKELRESULT(id == IDYES || id == kIdAll || id == kIdNone ? id : IDNO, DC_HASDEFID);
  }
  }
  return ui.DefWindowProcW(w, msg, wp, lp);
}

// "2027/01/02 05:31:00  1,234 バイト": a time (FILETIME, local time shown;
// none when 0) and a size.
WString TimeAndSize(uint64_t mtime, uint64_t size)
{
  char text[96] = "";
  FILETIME utc, local;
  SYSTEMTIME st;
  utc.dwLowDateTime = (DWORD)mtime;
  utc.dwHighDateTime = (DWORD)(mtime >> 32);
  if (mtime && FileTimeToLocalFileTime(&utc, &local) && FileTimeToSystemTime(&local, &st))
    snprintf(text, sizeof text, "%04u/%02u/%02u %02u:%02u:%02u  ", st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute,
             st.wSecond);
  size_t n = strlen(text);
  snprintf(text + n, sizeof text - n, kFileSizeText, arc::GroupedSize(size).c_str());
  return Wide932(text);
}

// Asks whether to replace the file at path; IDYES, IDNO, kIdAll or kIdNone.
// The program's window (when there is one) waits meanwhile.
int AskReplace(const WString& path, const arc::FileInfo& existing, uint64_t size, uint64_t mtime)
{
  if (!LoadUiFunctions()) return IDNO;
  MakeFont();
  static bool registered = false;
  if (!registered) {
    WNDCLASSW wc;
    ZeroMemory(&wc, sizeof wc);
    wc.lpfnWndProc = QuestionProc;
    wc.hInstance = g.instance;
    wc.hCursor = ui.LoadCursorW(nullptr, (LPCWSTR)IDC_ARROW);
    wc.hbrBackground = (HBRUSH)(COLOR_BTNFACE + 1);
    wc.lpszClassName = kQuestionClass;
    registered = ui.RegisterClassW(&wc) != 0;
  }
  HWND q = ui.CreateWindowExW(g.win ? 0 : WS_EX_APPWINDOW, kQuestionClass, g.title.c_str(), kQuestionStyle, 0, 0, 0,
                              0, g.win, nullptr, g.instance, nullptr);
  if (!q) return IDNO;
  ReadDpi(q);
  HWND text[4] = {Child(q, L"STATIC", Wide932(kQuestionText), SS_LEFT | SS_NOPREFIX, kIdQuestion),
                  Child(q, L"STATIC", path, SS_LEFT | SS_NOPREFIX | SS_PATHELLIPSIS, kIdName),
                  Child(q, L"STATIC", Wide932(kExistingText) + TimeAndSize(existing.mtime, existing.size),
                        SS_LEFT | SS_NOPREFIX, kIdExisting),
                  Child(q, L"STATIC", Wide932(kIncomingText) + TimeAndSize(mtime, size), SS_LEFT | SS_NOPREFIX,
                        kIdIncoming)};
  HWND buttons[4] = {Child(q, L"BUTTON", Wide932(kYesText), WS_TABSTOP | BS_PUSHBUTTON, IDYES),
                     Child(q, L"BUTTON", Wide932(kNoText), WS_TABSTOP | BS_DEFPUSHBUTTON, IDNO),
                     Child(q, L"BUTTON", Wide932(kAllText), WS_TABSTOP | BS_PUSHBUTTON, kIdAll),
                     Child(q, L"BUTTON", Wide932(kNoneText), WS_TABSTOP | BS_PUSHBUTTON, kIdNone)};
  int margin = Px(12), gap = Px(8), bw[4], rowWidth = -gap, width = Px(360);
  for (int i = 0; i < 4; i++) {
    bw[i] = ButtonWidth(buttons[i]);
    rowWidth += bw[i] + gap;
    wchar_t t[200] = L"";
    ui.GetWindowTextW(text[i], t, 200);
    int tw = i == 1 ? 0 : TextWidth(q, t);  // the name is shortened in its middle when too long
    if (tw > width) width = tw;
  }
  if (rowWidth > width) width = rowWidth;
  int most = MaxClientWidth(kQuestionStyle) - 2 * margin;
  if (width > most) width = most;
  int y = margin, line = g.textHeight + Px(2);
  for (int i = 0; i < 4; i++) {
    ui.MoveWindow(text[i], margin, y, width, line, FALSE);
    y += line + (i == 1 ? Px(10) : Px(4));
  }
  y += Px(10);
  int x = margin + width - rowWidth, bh = ButtonHeight();
  for (int i = 0; i < 4; i++) {
    ui.MoveWindow(buttons[i], x, y, bw[i], bh, FALSE);
    x += bw[i] + gap;
  }
  PlaceWindow(q, kQuestionStyle, width + 2 * margin, y + bh + margin);
  if (g.win) ui.EnableWindow(g.win, FALSE);
  ui.ShowWindow(q, SW_SHOWNORMAL);
  ui.SetForegroundWindow(q);
  ui.SetFocus(buttons[1]);
  g.answer = 0;
  MSG m;
  while (!g.answer) {
    if (ui.GetMessageW(&m, nullptr, 0, 0) <= 0) {
      ui.PostQuitMessage((int)m.wParam);  // for the loop outside
      g.cancelled = true;
      g.answer = IDNO;
      break;
    }
    if (ui.IsDialogMessageW(q, &m)) continue;
    ui.TranslateMessage(&m);
    ui.DispatchMessageW(&m);
  }
  if (g.win) ui.EnableWindow(g.win, TRUE);  // before the question goes, so that the window is active again
  ui.DestroyWindow(q);
  return g.answer;
}

// The answers for the files that are already there: asked one by one until
// すべて上書き or すべてスキップ (or /y, /n) answers for the rest.
class StubQuestion : public arc::SfxReplaceQuestion {
 public:
  bool Replace(const std::string& diskPath, const arc::FileInfo& existing, uint64_t size, uint64_t mtime) override {
    if (g.replace == Replace::kAsk && !g.cancelled) {
      int a = AskReplace(WideUtf8(arc::ShownPath(diskPath)), existing, size, mtime);
      if (a == IDYES || a == IDNO) return a == IDYES;
      g.replace = a == kIdAll ? Replace::kAll : Replace::kNone;
    }
    return g.replace == Replace::kAll;
  }
};

// The first problem among the output lines (a line with ": " that does not
// tell of a file kept), else the last line.
WString FirstProblem(const arc::Output& out)
{
  const std::vector<std::string>& lines = out.Lines();
  const std::string keptTail = arc::Msg<arc::kMsgSfxKept>(std::string());
  for (const std::string& line : lines)
    if (line.find(": ") != std::string::npos &&
        (line.size() < keptTail.size() || line.compare(line.size() - keptTail.size(), keptTail.size(), keptTail) != 0))
      return WideUtf8(line);
  return lines.empty() ? WString() : WideUtf8(lines.back());
}

// 「展開が終わりました: 4 個のファイル (既存の 1 個は残しました)」
WString DoneText(uint64_t extracted, uint64_t kept)
{
  char done[200];
  snprintf(done, sizeof done, kDoneStatus, arc::GroupedSize(extracted).c_str());
  if (kept) {
    size_t n = strlen(done);
    snprintf(done + n, sizeof done - n, kKeptStatus, arc::GroupedSize(kept).c_str());
  }
  return Wide932(done);
}

void ShowStatus(const WString& text)
{
  if (g.status) ui.SetWindowTextW(g.status, text.c_str());
}

int Extract(const WString& folder, bool unattended)
{
  std::unique_ptr<arc::InFile> part = OpenPart();
  if (!part) {
    ShowStatus(Wide932(kFailedStatus) + Wide932(kNoArchiveText));
    Tell(Wide932(kNoArchiveText), unattended, MB_ICONERROR);
    return arc::kErrOpen;
  }
  StubProgress progress;
  arc::Job job;
  job.progress = &progress;
  StubQuestion question;
  arc::SfxCounts counts;
  // A downloaded program's Mark of the Web goes onto the files it writes.
  bool unmarked = false;
  int r = arc::SfxExtract(*part, g.kind, Utf8(folder), job, Utf8(g.exePath), &unmarked, &question, &counts);
  WString note = unmarked ? L"\r\n\r\n" + Wide932(kUnmarkedText) : WString();
  if (g.bar && r == arc::kOk) ui.SendMessageW(g.bar, PBM_SETPOS, 1000, 0);  // the last steps may have been skipped
  if (r == arc::kErrCancelled || g.cancelled) {
    ShowStatus(Wide932(kCancelledText));
    Tell(Wide932(kCancelledText), unattended, MB_ICONINFORMATION);
    return arc::kErrCancelled;
  }
  if (r != arc::kOk) {
    ShowStatus(Wide932(kFailedStatus) + FirstProblem(job.out));
    Tell(Wide932(kFailedText) + L"\r\n\r\n" + OutputText(job.out, unattended) + note, unattended, MB_ICONERROR);
    return r;
  }
  WString done = DoneText(counts.extracted, counts.kept);
  ShowStatus(done);
  if (!unattended) Tell(done + note, false, MB_ICONINFORMATION);
  else if (counts.kept) Tell(OutputText(job.out, true) + (unmarked ? Wide932(kUnmarkedText) : WString()), true, 0);
  else if (unmarked) Tell(Wide932(kUnmarkedText), true, MB_ICONWARNING);
  return arc::kOk;
}

// ---- the window

WString DefaultFolder()
{
  WString p = g.exePath;
  size_t slash = p.find_last_of(L"\\/");
  size_t dot = p.find_last_of(L'.');
  if (dot != WString::npos && (slash == WString::npos || dot > slash)) p.erase(dot);
  else p += L"_files";
  return p;
}

int CALLBACK BrowseCallback(HWND w, UINT msg, LPARAM, LPARAM data)
{
  if (msg == BFFM_INITIALIZED) ui.SendMessageW(w, BFFM_SETSELECTIONW, TRUE, data);
  return 0;
}

void Browse()
{
  if (!g.shell) g.shell = LoadSystemLibrary(L"shell32.dll");
  if (!g.ole) g.ole = LoadSystemLibrary(L"ole32.dll");
  typedef LPITEMIDLIST(WINAPI * BrowseFn)(LPBROWSEINFOW);
  typedef BOOL(WINAPI * PathFn)(LPCITEMIDLIST, LPWSTR);
  typedef void(WINAPI * FreeFn)(LPVOID);
  BrowseFn browse = g.shell ? (BrowseFn)(void*)GetProcAddress(g.shell, "SHBrowseForFolderW") : nullptr;
  PathFn getPath = g.shell ? (PathFn)(void*)GetProcAddress(g.shell, "SHGetPathFromIDListW") : nullptr;
  FreeFn freeMem = g.ole ? (FreeFn)(void*)GetProcAddress(g.ole, "CoTaskMemFree") : nullptr;
  if (!browse || !getPath || !freeMem) return;
  wchar_t current[MAX_PATH] = L"";
  ui.GetWindowTextW(g.edit, current, MAX_PATH);
  WString start = current;
  // start in the nearest existing folder
  while (!start.empty() && GetFileAttributesW(start.c_str()) == INVALID_FILE_ATTRIBUTES) {
    size_t cut = start.find_last_of(L"\\/");
    start = cut == WString::npos ? WString() : start.substr(0, cut);
  }
  WString title = Wide932(kBrowseTitle);
  BROWSEINFOW bi;
  ZeroMemory(&bi, sizeof bi);
  bi.hwndOwner = g.win;
  bi.lpszTitle = title.c_str();
  bi.ulFlags = BIF_RETURNONLYFSDIRS;
  bi.lpfn = BrowseCallback;
  bi.lParam = (LPARAM)start.c_str();
  LPITEMIDLIST id = browse(&bi);
  if (!id) return;
  wchar_t chosen[MAX_PATH];
  if (getPath(id, chosen)) ui.SetWindowTextW(g.edit, chosen);
  freeMem(id);
}
// Opens the folder in Explorer (after an extraction that went well).
void OpenFolder(const WString& folder)
{
  if (!g.shell) g.shell = LoadSystemLibrary(L"shell32.dll");
  if (!g.ole) g.ole = LoadSystemLibrary(L"ole32.dll");
  typedef HINSTANCE(WINAPI * OpenFn)(HWND, LPCWSTR, LPCWSTR, LPCWSTR, LPCWSTR, INT);
  typedef HRESULT(WINAPI * InitFn)(LPVOID, DWORD);
  OpenFn open = g.shell ? (OpenFn)(void*)GetProcAddress(g.shell, "ShellExecuteW") : nullptr;
  InitFn init = g.ole ? (InitFn)(void*)GetProcAddress(g.ole, "CoInitializeEx") : nullptr;
  if (!open) return;
  if (init) init(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);  // shell extensions may take part
  wchar_t full[MAX_PATH];
  DWORD n = GetFullPathNameW(folder.c_str(), MAX_PATH, full, nullptr);
  open(g.win, nullptr, n > 0 && n < MAX_PATH ? full : folder.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

void StartExtract()
{
  if (g.running) return;
  int n = ui.GetWindowTextLengthW(g.edit);
  WString folder(n + 1, L'\0');
  ui.GetWindowTextW(g.edit, &folder[0], n + 1);
  folder.resize(n);
  while (!folder.empty() && folder.back() == L' ') folder.pop_back();
  if (folder.empty()) {
    Tell(Wide932(kNoFolderText), false, MB_ICONWARNING);
    return;
  }
  g.running = true;
  ui.EnableWindow(g.ok, FALSE);
  ui.EnableWindow(g.edit, FALSE);
  ui.EnableWindow(g.browse, FALSE);
  ui.EnableWindow(g.openFolder, FALSE);
  ui.SetFocus(g.cancel);
  g.exitCode = Extract(folder, false);
  g.running = false;
  g.finished = true;
  if (g.exitCode == arc::kOk && ui.SendMessageW(g.openFolder, BM_GETCHECK, 0, 0) == BST_CHECKED) OpenFolder(folder);
  ui.DestroyWindow(g.win);
}

const DWORD kWindowStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;

// The controls, laid out for the window's DPI: the label above the folder
// and 参照, the summary (later the status) and the bar, then the check box and
// OK and キャンセル in one row; every width at least what its text needs.
void CreateControls()
{
  char summary[160];
  snprintf(summary, sizeof summary, kSummaryText, arc::GroupedSize(g.files).c_str(), arc::GroupedSize(g.bytes).c_str());
  ReadDpi(g.win);
  g.label = Child(g.win, L"STATIC", Wide932(kFolderLabel), SS_LEFT, kIdLabel);
  g.edit = Child(g.win, L"EDIT", DefaultFolder(), WS_TABSTOP | ES_AUTOHSCROLL, kIdEdit);
  g.browse = Child(g.win, L"BUTTON", Wide932(kBrowseText), WS_TABSTOP | BS_PUSHBUTTON, kIdBrowse);
  g.status = Child(g.win, L"STATIC", Wide932(summary), SS_LEFT | SS_NOPREFIX | SS_PATHELLIPSIS, kIdStatus);
  if (g.comctl) g.bar = Child(g.win, PROGRESS_CLASSW, L"", 0, kIdBar);
  if (g.bar) ui.SendMessageW(g.bar, PBM_SETRANGE, 0, MAKELPARAM(0, 1000));
  g.openFolder = Child(g.win, L"BUTTON", Wide932(kOpenFolderText), WS_TABSTOP | BS_AUTOCHECKBOX, kIdOpenFolder);
  ui.SendMessageW(g.openFolder, BM_SETCHECK, BST_CHECKED, 0);
  g.ok = Child(g.win, L"BUTTON", Wide932(kOkText), WS_TABSTOP | BS_DEFPUSHBUTTON, IDOK);
  g.cancel = Child(g.win, L"BUTTON", Wide932(kCancelText), WS_TABSTOP | BS_PUSHBUTTON, IDCANCEL);

  int margin = Px(12), gap = Px(8), line = g.textHeight + Px(2), bh = ButtonHeight();
  int editH = g.textHeight + Px(10) > Px(24) ? g.textHeight + Px(10) : Px(24);
  int browseW = ButtonWidth(g.browse), okW = ButtonWidth(g.ok), cancelW = ButtonWidth(g.cancel);
  int checkW = TextWidth(g.win, Wide932(kOpenFolderText)) + ui.GetSystemMetrics(SM_CXMENUCHECK) + Px(10);
  int width = Px(416);
  // the status at the end is whole too, with the counts as long as they can be
  int need[] = {TextWidth(g.win, Wide932(kFolderLabel)), TextWidth(g.win, Wide932(summary)),
                TextWidth(g.win, DoneText(g.files, g.files)), Px(160) + gap + browseW,
                checkW + 2 * gap + okW + gap + cancelW};
  for (int w : need)
    if (w > width) width = w;
  int most = MaxClientWidth(kWindowStyle) - 2 * margin;
  if (width > most) width = most;
  int y = margin;
  ui.MoveWindow(g.label, margin, y, width, line, FALSE);
  y += line + Px(4);
  int rowH = bh > editH ? bh : editH;
  ui.MoveWindow(g.edit, margin, y + (rowH - editH) / 2, width - gap - browseW, editH, FALSE);
  ui.MoveWindow(g.browse, margin + width - browseW, y + (rowH - bh) / 2, browseW, bh, FALSE);
  y += rowH + Px(10);
  ui.MoveWindow(g.status, margin, y, width, line, FALSE);
  y += line + Px(4);
  if (g.bar) ui.MoveWindow(g.bar, margin, y, width, Px(16), FALSE);
  y += Px(16) + Px(12);
  int checkH = line > Px(20) ? line : Px(20);
  ui.MoveWindow(g.openFolder, margin, y + (bh - checkH) / 2, checkW, checkH, FALSE);
  ui.MoveWindow(g.cancel, margin + width - cancelW, y, cancelW, bh, FALSE);
  ui.MoveWindow(g.ok, margin + width - cancelW - gap - okW, y, okW, bh, FALSE);
  PlaceWindow(g.win, kWindowStyle, width + 2 * margin, y + bh + margin);
  ui.SendMessageW(g.edit, EM_SETSEL, 0, -1);
  ui.SetFocus(g.ok);
}

LRESULT CALLBACK WindowProc(HWND w, UINT msg, WPARAM wp, LPARAM lp)
{
  switch (msg) {
  case WM_COMMAND:
    switch (LOWORD(wp)) {
    case IDOK: StartExtract(); return 0;
    case IDCANCEL:
      if (g.running) g.cancelled = true;
      else ui.DestroyWindow(w);
      return 0;
    case kIdBrowse: Browse(); return 0;
    }
    break;
  case WM_CLOSE:
    if (g.running) g.cancelled = true;
    else ui.DestroyWindow(w);
    return 0;
  case WM_DESTROY:
    g.win = nullptr;
    ui.PostQuitMessage(0);
    return 0;
  }
  return ui.DefWindowProcW(w, msg, wp, lp);
}

int RunWindow()
{
  WNDCLASSW wc;
  ZeroMemory(&wc, sizeof wc);
  wc.lpfnWndProc = WindowProc;
  wc.hInstance = g.instance;
  wc.hCursor = ui.LoadCursorW(nullptr, (LPCWSTR)IDC_ARROW);
  wc.hIcon = ui.LoadIconW(nullptr, (LPCWSTR)IDI_APPLICATION);
  wc.hbrBackground = (HBRUSH)(COLOR_BTNFACE + 1);
  wc.lpszClassName = L"QuorbelSfxWindow";
  if (!ui.RegisterClassW(&wc)) return arc::kErrWrite;
  MakeFont();
  g.win = ui.CreateWindowExW(WS_EX_APPWINDOW, wc.lpszClassName, g.title.c_str(), kWindowStyle, 0, 0, 0, 0, nullptr,
                             nullptr, g.instance, nullptr);
  if (!g.win) return arc::kErrWrite;
  CreateControls();
  ui.ShowWindow(g.win, SW_SHOWNORMAL);
  ui.SetForegroundWindow(g.win);
  ui.UpdateWindow(g.win);
  g.exitCode = arc::kErrCancelled;  // closed without extracting
  MSG m;
  while (ui.GetMessageW(&m, nullptr, 0, 0) > 0) {
    if (g.win && ui.IsDialogMessageW(g.win, &m)) continue;
    ui.TranslateMessage(&m);
    ui.DispatchMessageW(&m);
  }
  return g.exitCode;
}

// ---- start

// The switches of the command line: -o<folder> (or -o <folder>, /o...)
// extracts into that folder without the window (true when given); /y (or -y)
// replaces every file that is already there without asking, /n (or -n) keeps
// them all.
bool ReadSwitches(WString* folder)
{
  const wchar_t* p = GetCommandLineW();
  // skip the program's own name
  if (*p == L'"') {
    p++;
    while (*p && *p != L'"') p++;
    if (*p) p++;
  } else {
    while (*p && *p != L' ' && *p != L'\t') p++;
  }
  std::vector<WString> args;
  while (*p) {
    while (*p == L' ' || *p == L'\t') p++;
    if (!*p) break;
    WString a;
    bool quoted = false;
    while (*p && (quoted || (*p != L' ' && *p != L'\t'))) {
      if (*p == L'"') quoted = !quoted;
      else a += *p;
      p++;
    }
    args.push_back(a);
  }
  bool unattended = false;
  for (size_t i = 0; i < args.size(); i++) {
    const WString& a = args[i];
    if (a.size() < 2 || (a[0] != L'-' && a[0] != L'/')) continue;
    wchar_t letter = a[1] | 0x20;  // either case
    if (a.size() == 2 && letter == L'y') g.replace = Replace::kAll;
    if (a.size() == 2 && letter == L'n') g.replace = Replace::kNone;
    if (letter == L'o' && !unattended) {
      *folder = a.substr(2);
      if (!folder->empty() && (*folder)[0] == L':') folder->erase(0, 1);
      if (folder->empty() && i + 1 < args.size()) *folder = args[++i];
      unattended = !folder->empty();
    }
  }
  return unattended;
}

}  // namespace

// The load configuration of the program, for one field: DependentLoadFlags.
// The libraries that the program imports are loaded before any of its code
// runs, and so are their own imports (under Wine user32 imports version.dll);
// Windows 10 (1607 and later) takes those from the system folder only when
// this field says so. The layout is the 32-bit one of Windows XP, which the
// loader reads up to the size given in its first field.
struct LoadConfig32 {
  uint32_t size, timeDateStamp;
  uint16_t majorVersion, minorVersion;
  uint32_t globalFlagsClear, globalFlagsSet, criticalSectionDefaultTimeout;
  uint32_t deCommitFreeBlockThreshold, deCommitTotalFreeThreshold, lockPrefixTable;
  uint32_t maximumAllocationSize, virtualMemoryThreshold, processHeapFlags, processAffinityMask;
  uint16_t csdVersion, dependentLoadFlags;
  uint32_t editList, securityCookie, seHandlerTable, seHandlerCount;
};
static_assert(sizeof(LoadConfig32) == 0x48, "layout of IMAGE_LOAD_CONFIG_DIRECTORY32");
extern "C" const LoadConfig32 _load_config_used = {
    sizeof(LoadConfig32), 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, LOAD_LIBRARY_SEARCH_SYSTEM32, 0, 0, 0, 0};

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int)
{
  RestrictLibrarySearch();
  // keeps the load configuration in the program when unused sections are dropped
  if (*(volatile const uint32_t*)&_load_config_used.size == 0) return arc::kErrCommand;
  g.instance = instance;
  g.lastPos = -1;
  wchar_t self[32768];
  DWORD n = GetModuleFileNameW(nullptr, self, 32768);
  if (n == 0 || n >= 32768) return arc::kErrOpen;
  g.exePath.assign(self, n);
  size_t slash = g.exePath.find_last_of(L"\\/");
  g.title = g.exePath.substr(slash == WString::npos ? 0 : slash + 1) + Wide932(kTitleTail);
  WString folder;
  bool unattended = ReadSwitches(&folder);
  if (!unattended && !LoadUiFunctions()) return arc::kErrNotAvailable;
  // The progress bar's library, from the system folder (also when unattended,
  // so that both ways load the same libraries).
  g.comctl = LoadSystemLibrary(L"comctl32.dll");
  if (g.comctl) {
    typedef BOOL(WINAPI * InitFn)(const INITCOMMONCONTROLSEX*);
    InitFn init = (InitFn)(void*)GetProcAddress(g.comctl, "InitCommonControlsEx");
    INITCOMMONCONTROLSEX icc = {sizeof icc, ICC_PROGRESS_CLASS};
    if (!init || !init(&icc)) g.comctl = nullptr;
  }

  arc::ChooseUserLanguage();
  std::string error = arc::Msg<arc::kMsgCannotReadProgram>();
  int r = arc::kErrOpen;
  std::unique_ptr<arc::InFile> f = arc::FsOpenRead(Utf8(g.exePath));
  if (f) {
    if (!arc::SfxFindPart(*f, &g.offset, &g.kind)) {
      r = arc::kErrNotArchive;
      error = arc::Msg<arc::kMsgNoArchiveAfterProgram>();
    } else {
      r = arc::kOk;
    }
    f.reset();
  }
  if (r == arc::kOk) {
    std::unique_ptr<arc::InFile> part = OpenPart();
    r = part ? arc::SfxSurvey(*part, g.kind, &g.files, &g.bytes, &error) : arc::kErrOpen;
  }
  if (r != arc::kOk) {
    Tell(Wide932(kNoArchiveText) + L"\r\n(" + WideUtf8(error) + L")", unattended, MB_ICONERROR);
    return r;
  }
  if (unattended) return Extract(folder, true);
  if (!ui.MessageBoxW) return arc::kErrNotAvailable;
  return RunWindow();
}

// The program uses no exceptions: a failure of the standard library (out of
// memory, a length past its limits) ends it at once with the result value
// for memory. Defining these here keeps the library's exception classes, its
// message printer and its name demangler out of the program, which would
// otherwise make up a third of its size.
namespace {
[[noreturn]] void OutOfLimits() { ExitProcess(arc::kErrMemory); }
}  // namespace
namespace __gnu_cxx {
void __verbose_terminate_handler() { OutOfLimits(); }
}  // namespace __gnu_cxx
namespace std {
void __throw_bad_cast() { OutOfLimits(); }
void __throw_bad_alloc() { OutOfLimits(); }
void __throw_bad_typeid() { OutOfLimits(); }
void __throw_logic_error(const char*) { OutOfLimits(); }
void __throw_range_error(const char*) { OutOfLimits(); }
void __throw_domain_error(const char*) { OutOfLimits(); }
void __throw_length_error(const char*) { OutOfLimits(); }
void __throw_out_of_range(const char*) { OutOfLimits(); }
void __throw_bad_exception() { OutOfLimits(); }
void __throw_runtime_error(const char*) { OutOfLimits(); }
void __throw_overflow_error(const char*) { OutOfLimits(); }
void __throw_underflow_error(const char*) { OutOfLimits(); }
void __throw_invalid_argument(const char*) { OutOfLimits(); }
void __throw_out_of_range_fmt(const char*, ...) { OutOfLimits(); }
void __throw_bad_array_new_length() { OutOfLimits(); }
}  // namespace std
