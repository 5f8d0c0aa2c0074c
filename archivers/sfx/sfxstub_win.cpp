// sfxstub.exe: the program part of a self-extracting archive. It finds the
// archive (LZH or 7z) after its own PE image, asks for the destination folder
// (by default a folder named after the program, beside it) and extracts
// there with a progress bar; with -o<folder> it extracts into that folder
// without asking. Exit code: 0 for success, else a result value of
// common/results.h (5: no archive part, 6: damaged, 8: unsafe entries
// refused, 9: cancelled).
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
#include <memory>
#include <string>

#include "common/fsys.h"
#include "common/syslib_win.h"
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
const char kDoneText[] = "展開が終わりました。";
const char kFailedText[] = "展開できなかったファイルがあります。";
const char kCancelledText[] = "展開を中止しました。";
const char kNoFolderText[] = "展開先のフォルダーを入力してください。";
const char kUnmarkedText[] = "展開したファイルに、インターネットから来たことを示す印 (Zone.Identifier) を付けられませんでした。";

// The entry points of user32.dll and gdi32.dll that the window uses, loaded
// after the library search is limited (see the top of this file).
#define SFX_UI_FUNCTIONS(X) X(AdjustWindowRect) X(CreateWindowExW) X(DefWindowProcW) X(DestroyWindow) X(DispatchMessageW) X(EnableWindow) X(GetMessageW) X(GetSystemMetrics) X(GetWindowTextLengthW) X(GetWindowTextW) X(IsDialogMessageW) X(LoadCursorW) X(LoadIconW) X(MessageBoxW) X(PeekMessageW) X(PostQuitMessage) X(RegisterClassW) X(SendMessageW) X(SetFocus) X(SetForegroundWindow) X(SetWindowTextW) X(ShowWindow) X(SystemParametersInfoW) X(TranslateMessage) X(UpdateWindow) X(CreateFontIndirectW)
struct UiFunctions {
#define SFX_DECLARE(name) decltype(&::name) name;
  SFX_UI_FUNCTIONS(SFX_DECLARE)
#undef SFX_DECLARE
};
UiFunctions ui;

enum { kIdEdit = 101, kIdBrowse = 102, kIdStatus = 103, kIdBar = 104, kIdLabel = 105 };

struct Stub {
  HINSTANCE instance;
  HWND win, label, edit, browse, ok, cancel, status, bar;
  HFONT font;
  HMODULE comctl, shell, ole;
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
  HMODULE user = LoadSystemLibrary(L"user32.dll");
  HMODULE gdi = LoadSystemLibrary(L"gdi32.dll");
  if (!user || !gdi) return false;
  bool ok = true;
#define SFX_LOAD(name)                                                                   \
  ui.name = (decltype(&::name))(void*)GetProcAddress(user, #name);                      \
  if (!ui.name) ui.name = (decltype(&::name))(void*)GetProcAddress(gdi, #name);         \
  ok = ok && ui.name != nullptr;
  SFX_UI_FUNCTIONS(SFX_LOAD)
#undef SFX_LOAD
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

int Extract(const WString& folder, bool unattended)
{
  std::unique_ptr<arc::InFile> part = OpenPart();
  if (!part) {
    Tell(Wide932(kNoArchiveText), unattended, MB_ICONERROR);
    return arc::kErrOpen;
  }
  StubProgress progress;
  arc::Job job;
  job.progress = &progress;
  // A downloaded program's Mark of the Web goes onto the files it writes.
  bool unmarked = false;
  int r = arc::SfxExtract(*part, g.kind, Utf8(folder), job, Utf8(g.exePath), &unmarked);
  WString note = unmarked ? L"\r\n\r\n" + Wide932(kUnmarkedText) : WString();
  if (g.bar && r == arc::kOk) ui.SendMessageW(g.bar, PBM_SETPOS, 1000, 0);  // the last steps may have been skipped
  if (r == arc::kErrCancelled || g.cancelled) {
    Tell(Wide932(kCancelledText), unattended, MB_ICONINFORMATION);
    return arc::kErrCancelled;
  }
  if (r != arc::kOk) {
    Tell(Wide932(kFailedText) + L"\r\n\r\n" + OutputText(job.out, unattended) + note, unattended, MB_ICONERROR);
    return r;
  }
  if (!unattended) Tell(Wide932(kDoneText) + note, false, MB_ICONINFORMATION);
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
  ui.SetFocus(g.cancel);
  g.exitCode = Extract(folder, false);
  g.running = false;
  g.finished = true;
  ui.DestroyWindow(g.win);
}

HWND Child(const wchar_t* cls, const WString& text, DWORD style, int x, int y, int w, int h, int id)
{
  HWND c = ui.CreateWindowExW(lstrcmpW(cls, L"EDIT") == 0 ? WS_EX_CLIENTEDGE : 0, cls, text.c_str(),
                           WS_CHILD | WS_VISIBLE | style, x, y, w, h, g.win, (HMENU)(INT_PTR)id, g.instance, nullptr);
  if (c && g.font) ui.SendMessageW(c, WM_SETFONT, (WPARAM)g.font, FALSE);
  return c;
}

void CreateControls()
{
  char summary[160];
  snprintf(summary, sizeof summary, kSummaryText, arc::GroupedSize(g.files).c_str(), arc::GroupedSize(g.bytes).c_str());
  g.label = Child(L"STATIC", Wide932(kFolderLabel), SS_LEFT, 12, 12, 416, 18, kIdLabel);
  g.edit = Child(L"EDIT", DefaultFolder(), WS_TABSTOP | ES_AUTOHSCROLL, 12, 32, 322, 24, kIdEdit);
  g.browse = Child(L"BUTTON", Wide932(kBrowseText), WS_TABSTOP | BS_PUSHBUTTON, 342, 31, 86, 26, kIdBrowse);
  g.status = Child(L"STATIC", Wide932(summary), SS_LEFT | SS_NOPREFIX | SS_PATHELLIPSIS, 12, 66, 416, 18, kIdStatus);
  if (g.comctl) g.bar = Child(PROGRESS_CLASSW, L"", 0, 12, 88, 416, 16, kIdBar);
  if (g.bar) ui.SendMessageW(g.bar, PBM_SETRANGE, 0, MAKELPARAM(0, 1000));
  g.ok = Child(L"BUTTON", Wide932(kOkText), WS_TABSTOP | BS_DEFPUSHBUTTON, 250, 116, 86, 28, IDOK);
  g.cancel = Child(L"BUTTON", Wide932(kCancelText), WS_TABSTOP | BS_PUSHBUTTON, 342, 116, 86, 28, IDCANCEL);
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
  NONCLIENTMETRICSW ncm;
  ZeroMemory(&ncm, sizeof ncm);
  ncm.cbSize = sizeof ncm;
  if (ui.SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof ncm, &ncm, 0)) g.font = ui.CreateFontIndirectW(&ncm.lfMessageFont);
  DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
  RECT r = {0, 0, 440, 156};
  ui.AdjustWindowRect(&r, style, FALSE);
  int width = r.right - r.left, height = r.bottom - r.top;
  int x = (ui.GetSystemMetrics(SM_CXSCREEN) - width) / 2, y = (ui.GetSystemMetrics(SM_CYSCREEN) - height) / 3;
  g.win = ui.CreateWindowExW(WS_EX_APPWINDOW, wc.lpszClassName, g.title.c_str(), style, x, y, width, height, nullptr,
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

// The folder of -o<folder> (or -o <folder>, /o...) on the command line; false
// when the switch is not given.
bool UnattendedFolder(WString* folder)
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
  for (size_t i = 0; i < args.size(); i++) {
    const WString& a = args[i];
    if (a.size() >= 2 && (a[0] == L'-' || a[0] == L'/') && (a[1] == L'o' || a[1] == L'O')) {
      *folder = a.substr(2);
      if (!folder->empty() && (*folder)[0] == L':') folder->erase(0, 1);
      if (folder->empty() && i + 1 < args.size()) *folder = args[i + 1];
      return !folder->empty();
    }
  }
  return false;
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
  bool unattended = UnattendedFolder(&folder);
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
