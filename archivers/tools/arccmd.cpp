// arccmd: loads an archiver library, calls its command entry (ordinal 1) with
// one command text and an output buffer, prints the output and exits with the
// library's result. For tests, benchmarks and users.
//
//   arccmd [-u] [-b SIZE] [-c MS] [-s MS] [-d MS] [-w PASSWORD]... [-k] LIBRARY COMMAND...
//   arccmd [-u] [-b SIZE] [-c MS] [-s MS] [-d MS] [-w PASSWORD]... [-k] LIBRARY @FILE
//
// The command words are joined with blanks; @FILE takes the command text from
// a file, byte for byte (CP932), which keeps quotes and Japanese names intact.
// -u calls ArchiverCommandUtf8 instead: the command text is UTF-8 (@FILE byte
// for byte, the words as the wide command line gives them) and the output it
// prints is UTF-8.
// -b gives the output buffer size (default 32768, 0 for no buffer); -c presses
// the progress window's cancel button after MS milliseconds; each -w answers
// one password dialog of the library, in turn: it types the password and
// presses OK; with -w or -k, a dialog after the last -w gets キャンセル. The
// text of each dialog answered goes to stderr. -s reads the progress window
// every MS milliseconds while it is shown and writes one line to stderr, in
// UTF-8: "arccmd: progress: TITLE | TEXT | ... | bar=POS/MAX", the texts of
// its controls in their order. -d makes each reading of the library's clock
// (its import of GetTickCount, patched; only the progress window reads it, on
// every progress call) wait MS milliseconds first, so that a short job runs
// long enough to be watched.
#include <windows.h>
#include <shellapi.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

typedef int(WINAPI* CommandFn)(HWND, LPCSTR, LPSTR, DWORD);
static bool gUtf8 = false;
typedef BOOL(WINAPI* BusyFn)(void);

static DWORD gCancelAfter = 0, gSampleEvery = 0, gSlowClock = 0;

// The library's GetTickCount, slowed: each call first waits gSlowClock ms.
typedef DWORD(WINAPI* TickFn)(void);
static TickFn gTickCount;
static DWORD WINAPI SlowTickCount(void) {
  Sleep(gSlowClock);
  return gTickCount();
}

// Points the library's import of kernel32's GetTickCount at SlowTickCount.
static bool SlowDownClock(HMODULE lib) {
  BYTE* base = (BYTE*)lib;
  IMAGE_NT_HEADERS* nt = (IMAGE_NT_HEADERS*)(base + ((IMAGE_DOS_HEADER*)base)->e_lfanew);
  const IMAGE_DATA_DIRECTORY& dir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
  if (!dir.VirtualAddress) return false;
  FARPROC real = GetProcAddress(GetModuleHandleA("kernel32.dll"), "GetTickCount");
  gTickCount = (TickFn)(void*)real;
  bool patched = false;
  for (IMAGE_IMPORT_DESCRIPTOR* d = (IMAGE_IMPORT_DESCRIPTOR*)(base + dir.VirtualAddress); d->Name; d++) {
    if (_stricmp((const char*)(base + d->Name), "kernel32.dll")) continue;
    for (IMAGE_THUNK_DATA* t = (IMAGE_THUNK_DATA*)(base + d->FirstThunk); t->u1.Function; t++) {
      if ((FARPROC)t->u1.Function != real) continue;
      DWORD old;
      VirtualProtect(&t->u1.Function, sizeof t->u1.Function, PAGE_READWRITE, &old);
      t->u1.Function = (ULONG_PTR)(void*)SlowTickCount;
      VirtualProtect(&t->u1.Function, sizeof t->u1.Function, old, &old);
      patched = true;
    }
  }
  return patched;
}
static std::vector<std::string> gAnswers;
static bool gAnswerDialogs = false;
static const int kPasswordEditId = 1001, kPasswordTextId = 1002;

// Finds this process's progress window and presses its cancel button.
static BOOL CALLBACK PressCancel(HWND wnd, LPARAM) {
  char cls[64];
  DWORD pid = 0;
  GetWindowThreadProcessId(wnd, &pid);
  if (pid == GetCurrentProcessId() && GetClassNameA(wnd, cls, sizeof cls) && !strcmp(cls, "QuorbelArchiverProgress")) {
    PostMessageA(wnd, WM_COMMAND, IDCANCEL, 0);
    return FALSE;
  }
  return TRUE;
}

static DWORD WINAPI CancelThread(LPVOID) {
  Sleep(gCancelAfter);
  for (int i = 0; i < 600; i++) {  // the window may come up later than the delay
    if (!EnumWindows(PressCancel, 0)) return 0;
    Sleep(50);
  }
  return 0;
}

static BOOL CALLBACK FindProgress(HWND wnd, LPARAM found) {
  char cls[64];
  DWORD pid = 0;
  GetWindowThreadProcessId(wnd, &pid);
  if (pid == GetCurrentProcessId() && IsWindowVisible(wnd) && GetClassNameA(wnd, cls, sizeof cls) &&
      !strcmp(cls, "QuorbelArchiverProgress")) {
    *(HWND*)found = wnd;
    return FALSE;
  }
  return TRUE;
}

// The text as the window holds it, without a message to the command's
// thread (GetWindowTextW would wait for its next pump).
static std::string Utf8Text(HWND wnd) {
  wchar_t text[1024] = L"";
  InternalGetWindowText(wnd, text, 1024);
  char utf8[4096] = "";
  WideCharToMultiByte(CP_UTF8, 0, text, -1, utf8, sizeof utf8, nullptr, nullptr);
  return utf8;
}

static BOOL CALLBACK AddChild(HWND wnd, LPARAM line) {
  char cls[64] = "";
  GetClassNameA(wnd, cls, sizeof cls);
  std::string& s = *(std::string*)line;
  if (!_stricmp(cls, "msctls_progress32")) {
    DWORD_PTR pos = 0, max = 0;
    // Unanswered or answered with no range: the window is being taken down.
    if (!SendMessageTimeoutA(wnd, 0x0408 /* PBM_GETPOS */, 0, 0, SMTO_NORMAL, 1000, &pos) ||
        !SendMessageTimeoutA(wnd, 0x0407 /* PBM_GETRANGE */, FALSE, 0, SMTO_NORMAL, 1000, &max) || !max) {
      s.clear();
      return FALSE;
    }
    s += " | bar=" + std::to_string(unsigned(pos)) + "/" + std::to_string(unsigned(max));
  } else {
    s += " | " + Utf8Text(wnd);
  }
  return TRUE;
}

// Reads the progress window's texts while the command runs.
static DWORD WINAPI SampleThread(LPVOID) {
  for (;;) {
    Sleep(gSampleEvery);
    HWND wnd = nullptr;
    EnumWindows(FindProgress, (LPARAM)&wnd);
    if (!wnd) continue;
    std::string line = "arccmd: progress: " + Utf8Text(wnd);
    EnumChildWindows(wnd, AddChild, (LPARAM)&line);
    if (line.empty()) continue;
    fprintf(stderr, "%s\n", line.c_str());
    fflush(stderr);
  }
  return 0;
}

// This process's password dialog: a dialog with the library's password box.
static BOOL CALLBACK FindPasswordDialog(HWND wnd, LPARAM found) {
  char cls[64];
  DWORD pid = 0;
  GetWindowThreadProcessId(wnd, &pid);
  if (pid == GetCurrentProcessId() && IsWindowVisible(wnd) && GetClassNameA(wnd, cls, sizeof cls) &&
      !strcmp(cls, "#32770") && GetDlgItem(wnd, kPasswordEditId) && GetDlgItem(wnd, IDCANCEL)) {
    *(HWND*)found = wnd;
    return FALSE;
  }
  return TRUE;
}

// Answers the password dialogs as they come: types into the box, one
// character message at a time, and presses a button.
static DWORD WINAPI AnswerThread(LPVOID) {
  for (size_t k = 0;; k++) {
    HWND dlg = nullptr;
    while (!dlg) {
      Sleep(20);
      EnumWindows(FindPasswordDialog, (LPARAM)&dlg);
    }
    Sleep(50);  // the dialog's WM_INITDIALOG has set its texts
    wchar_t text[512] = L"";
    GetDlgItemTextW(dlg, kPasswordTextId, text, 512);
    char ansi[2048] = "";
    // Shown only: no best fit, '?' for what the code page lacks.
    if (gUtf8) WideCharToMultiByte(CP_UTF8, 0, text, -1, ansi, sizeof ansi, nullptr, nullptr);
    else WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, text, -1, ansi, sizeof ansi, "?", nullptr);
    for (char* c = ansi; *c; c++)
      if (*c == '\r' || *c == '\n') *c = ' ';
    fprintf(stderr, "arccmd: password dialog %u: %s\n", unsigned(k + 1), ansi);
    HWND edit = GetDlgItem(dlg, kPasswordEditId);
    if (k < gAnswers.size()) {
      for (unsigned char c : gAnswers[k]) SendMessageA(edit, WM_CHAR, c, 0);
      PostMessageA(GetDlgItem(dlg, IDOK), BM_CLICK, 0, 0);
    } else {
      PostMessageA(GetDlgItem(dlg, IDCANCEL), BM_CLICK, 0, 0);
    }
    while (IsWindow(dlg)) Sleep(20);
  }
  return 0;
}

static bool ReadWholeFile(const char* path, std::string* text) {
  FILE* f = fopen(path, "rb");
  if (!f) return false;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0) text->append(buf, n);
  fclose(f);
  while (!text->empty() && (text->back() == '\n' || text->back() == '\r')) text->pop_back();
  return true;
}

int main(int argc, char** argv) {
  DWORD size = 32768;
  int i = 1;
  for (; i + 1 < argc && argv[i][0] == '-'; i += 2) {
    if (!strcmp(argv[i], "-u")) {
      gUtf8 = true;
      i--;
      continue;
    }
    if (!strcmp(argv[i], "-k")) {
      gAnswerDialogs = true;
      i--;
      continue;
    }
    if (!strcmp(argv[i], "-w")) gAnswerDialogs = true;
    if (!strcmp(argv[i], "-b")) size = DWORD(strtoul(argv[i + 1], nullptr, 10));
    else if (!strcmp(argv[i], "-c")) gCancelAfter = DWORD(strtoul(argv[i + 1], nullptr, 10));
    else if (!strcmp(argv[i], "-s")) gSampleEvery = DWORD(strtoul(argv[i + 1], nullptr, 10));
    else if (!strcmp(argv[i], "-d")) gSlowClock = DWORD(strtoul(argv[i + 1], nullptr, 10));
    else if (!strcmp(argv[i], "-w")) gAnswers.push_back(argv[i + 1]);
    else break;
  }
  if (argc - i < 2) {
    fprintf(stderr,
            "usage: arccmd [-u] [-b SIZE] [-c MS] [-s MS] [-d MS] [-w PASSWORD]... [-k] LIBRARY COMMAND... | @FILE\n");
    return 100;
  }
  HMODULE lib = LoadLibraryA(argv[i]);
  if (!lib) {
    fprintf(stderr, "arccmd: cannot load %s\n", argv[i]);
    return 101;
  }
  CommandFn command = (CommandFn)(void*)GetProcAddress(lib, gUtf8 ? "ArchiverCommandUtf8" : MAKEINTRESOURCEA(1));
  BusyFn busy = (BusyFn)(void*)GetProcAddress(lib, MAKEINTRESOURCEA(10));
  if (!command || !busy) {
    fprintf(stderr, gUtf8 ? "arccmd: %s lacks ArchiverCommandUtf8 or the ordinal 10\n"
                          : "arccmd: %s lacks the ordinals 1 and 10\n", argv[i]);
    return 102;
  }
  std::string text;
  if (argv[i + 1][0] == '@' && argc - i == 2) {
    if (!ReadWholeFile(argv[i + 1] + 1, &text)) {
      fprintf(stderr, "arccmd: cannot read %s\n", argv[i + 1] + 1);
      return 103;
    }
  } else if (gUtf8) {
    // The words again from the wide command line: the narrow argv has lost
    // what the code page cannot hold.
    int wargc = 0;
    LPWSTR* wargv = CommandLineToArgvW(GetCommandLineW(), &wargc);
    for (int k = i + 1; wargv && k < wargc && k < argc; k++) {
      int n = WideCharToMultiByte(CP_UTF8, 0, wargv[k], -1, nullptr, 0, nullptr, nullptr);
      std::string word(n > 0 ? size_t(n) : 1, '\0');
      if (n > 0) WideCharToMultiByte(CP_UTF8, 0, wargv[k], -1, &word[0], n, nullptr, nullptr);
      text += std::string(k > i + 1 ? " " : "") + word.c_str();
    }
    LocalFree(wargv);
  } else {
    for (int k = i + 1; k < argc; k++) text += std::string(k > i + 1 ? " " : "") + argv[k];
  }
  if (gSlowClock && !SlowDownClock(lib)) {
    fprintf(stderr, "arccmd: %s does not import GetTickCount from kernel32\n", argv[i]);
    return 106;
  }
  if (busy()) {
    fprintf(stderr, "arccmd: the library is busy\n");
    return 104;
  }
  if (gCancelAfter) CloseHandle(CreateThread(nullptr, 0, CancelThread, nullptr, 0, nullptr));
  if (gSampleEvery) CloseHandle(CreateThread(nullptr, 0, SampleThread, nullptr, 0, nullptr));
  if (gAnswerDialogs) CloseHandle(CreateThread(nullptr, 0, AnswerThread, nullptr, 0, nullptr));
  char* out = size ? (char*)calloc(size + 1, 1) : nullptr;
  if (out) out[size] = 0x7F;  // a guard byte the library must never touch
  int r = command(nullptr, text.c_str(), out, size);
  if (out) {
    fwrite(out, 1, strlen(out), stdout);
    if (out[size] != 0x7F) {
      fprintf(stderr, "arccmd: the library wrote past the output buffer\n");
      r = 105;
    }
    free(out);
  }
  fflush(stdout);
  FreeLibrary(lib);
  return r;
}
