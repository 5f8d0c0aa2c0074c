/* Drives the window of a self-extracting program for the tests, as a user
   would: starts the program, types the destination, sets the check box
   「展開後にフォルダーを開く」, presses OK, answers each question
   「上書きしますか？」 in turn, and reads the status line and the message
   at the end. With -l it also checks the layout of every window it meets
   (the program's window again at the end, with its final status line):
   each control inside its window and large enough for its text, each window
   inside the screen's work area. Prints one line per event (UTF-8):

     CHECK <1 when 「展開後にフォルダーを開く」 is checked as the window opens, else 0>
     LAYOUT <class> dpi=<n> size=<w>x<h> work=<w>x<h> ok | ... BAD <what>
     QUESTION <file> | <existing file's date and size> | <archive's>
     STATUS <status line at the final message>
     BOX <text of the final message>
     EXIT <exit code>
     EXPLORER <title>        (with -e or -E: Explorer windows open at the end)

   usage: sfx_window_driver [-d FOLDER] [-a ANSWERS] [-c 0|1] [-l] [-k] [-w MS]
                            [-e NAME | -E] PROGRAM [ARGUMENTS...]
     -d  the destination typed into the window (else the one it proposes)
     -a  the answers to the questions in order: y はい, n いいえ,
         a すべて上書き, s すべてスキップ, r the Enter key, e the Esc key
         (a question beyond them: いいえ)
     -c  the check box off (0) or on (1); untouched without -c
     -l  check the layout of each window
     -k  press キャンセル instead of OK (with -l: only look at the window)
     -w  wait that many milliseconds at each window before acting on it
         (for screenshots)
     -e NAME  at the end, wait (up to 30 s) for an Explorer window (class
         ExplorerWClass) whose title holds NAME, print the titles of all that
         are open, and close those that hold NAME; -E prints them at once and
         closes none (other programs' windows are left alone) */
#include <windows.h>
#include <stdio.h>
#include <string.h>

static DWORD pid;
static HANDLE process;

struct Found {
  const wchar_t* cls;
  HWND hwnd;
};

static BOOL CALLBACK FindOne(HWND w, LPARAM lp) {
  struct Found* f = (struct Found*)lp;
  DWORD owner = 0;
  wchar_t cls[64];
  GetWindowThreadProcessId(w, &owner);
  if (f->cls[0] != L'!' && owner != pid) return TRUE;
  if (!IsWindowVisible(w) || !GetClassNameW(w, cls, 64)) return TRUE;
  if (lstrcmpW(cls, f->cls[0] == L'!' ? f->cls + 1 : f->cls) != 0) return TRUE;
  f->hwnd = w;
  return FALSE;
}

/* A visible top-level window of the program with that class ("!" first: of any process). */
static HWND Find(const wchar_t* cls) {
  struct Found f = {cls, NULL};
  EnumWindows(FindOne, (LPARAM)&f);
  return f.hwnd;
}

static void Print(const char* tag, const wchar_t* text) {
  char buf[4096];
  int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, buf, sizeof buf, NULL, NULL);
  if (n <= 0) buf[0] = 0;
  printf("%s %s\n", tag, buf);
  fflush(stdout);
}

static void Text(HWND w, wchar_t* out, int size) {
  DWORD_PTR got = 0;
  out[0] = 0;
  SendMessageTimeoutW(w, WM_GETTEXT, size, (LPARAM)out, SMTO_ABORTIFHUNG, 5000, &got);
}

/* ---- the layout check */

struct Check {
  HWND top;
  RECT client;
  RECT kids[32];
  int count;
  char bad[1024];
};

static void Bad(struct Check* c, const char* what, HWND w) {
  wchar_t cls[32] = L"", text[128] = L"", wide[300];
  char line[900];
  GetClassNameW(w, cls, 32);
  Text(w, text, 128);
  _snwprintf(wide, 300, L"%hs (%ls \"%ls\"); ", what, cls, text);
  wide[299] = 0;
  if (WideCharToMultiByte(CP_UTF8, 0, wide, -1, line, sizeof line, NULL, NULL) <= 0) line[0] = 0;
  if (strlen(c->bad) + strlen(line) < sizeof c->bad) strcat(c->bad, line);
}

static BOOL CALLBACK CheckChild(HWND w, LPARAM lp) {
  struct Check* c = (struct Check*)lp;
  wchar_t cls[32] = L"", text[256] = L"";
  RECT r, both;
  POINT p0, p1;
  LONG style = GetWindowLongW(w, GWL_STYLE);
  int i;
  if (GetParent(w) != c->top || !IsWindowVisible(w)) return TRUE;
  GetClassNameW(w, cls, 32);
  GetWindowRect(w, &r);
  p0.x = r.left, p0.y = r.top, p1.x = r.right, p1.y = r.bottom;
  ScreenToClient(c->top, &p0);
  ScreenToClient(c->top, &p1);
  SetRect(&r, p0.x, p0.y, p1.x, p1.y);
  if (r.left < c->client.left || r.top < c->client.top || r.right > c->client.right || r.bottom > c->client.bottom)
    Bad(c, "outside the window", w);
  for (i = 0; i < c->count; i++)
    if (IntersectRect(&both, &r, &c->kids[i])) Bad(c, "overlaps another control", w);
  if (c->count < 32) c->kids[c->count++] = r;
  Text(w, text, 256);
  if (text[0] && (!lstrcmpiW(cls, L"Static") || !lstrcmpiW(cls, L"Button")) && GetDlgCtrlID(w) != 113) {
    /* the file's name in the question may be shortened in its middle; every other text is whole */
    HDC dc = GetDC(w);
    HFONT font = (HFONT)SendMessageW(w, WM_GETFONT, 0, 0);
    HGDIOBJ old = SelectObject(dc, font ? (HGDIOBJ)font : GetStockObject(DEFAULT_GUI_FONT));
    SIZE size;
    TEXTMETRICW tm;
    int need;
    wchar_t shown[256];
    int k = 0, j;
    for (j = 0; text[j]; j++) /* "&F" shows as an underlined F */
      if (text[j] != L'&' || (style & SS_NOPREFIX && !lstrcmpiW(cls, L"Static"))) shown[k++] = text[j];
    shown[k] = 0;
    GetTextExtentPoint32W(dc, shown, k, &size);
    GetTextMetricsW(dc, &tm);
    SelectObject(dc, old);
    ReleaseDC(w, dc);
    need = size.cx;
    if (!lstrcmpiW(cls, L"Button"))
      need += (style & 0xF) == BS_AUTOCHECKBOX || (style & 0xF) == BS_CHECKBOX ? GetSystemMetrics(SM_CXMENUCHECK) : 8;
    if (need > r.right - r.left) Bad(c, "text wider than its control", w);
    if (tm.tmHeight > r.bottom - r.top) Bad(c, "text taller than its control", w);
  }
  return TRUE;
}

static void CheckLayout(HWND top) {
  struct Check c;
  wchar_t cls[64] = L"";
  RECT wr, work;
  HDC dc = GetDC(NULL);
  int dpi = GetDeviceCaps(dc, LOGPIXELSY);
  char line[1400];
  ReleaseDC(NULL, dc);
  memset(&c, 0, sizeof c);
  c.top = top;
  GetClassNameW(top, cls, 64);
  GetClientRect(top, &c.client);
  GetWindowRect(top, &wr);
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  if (wr.left < work.left || wr.top < work.top || wr.right > work.right || wr.bottom > work.bottom) {
    char w[200];
    _snprintf(w, sizeof w, "window %ld,%ld-%ld,%ld outside the work area %ld,%ld-%ld,%ld; ", wr.left, wr.top, wr.right,
              wr.bottom, work.left, work.top, work.right, work.bottom);
    strcat(c.bad, w);
  }
  EnumChildWindows(top, CheckChild, (LPARAM)&c);
  if (c.count < 4) strcat(c.bad, "fewer than 4 controls; ");
  _snprintf(line, sizeof line, "%ls dpi=%d size=%ldx%ld work=%ldx%ld %s%s", cls, dpi, wr.right - wr.left,
            wr.bottom - wr.top, work.right - work.left, work.bottom - work.top, c.bad[0] ? "BAD " : "ok", c.bad);
  line[sizeof line - 1] = 0;
  printf("LAYOUT %s\n", line);
  fflush(stdout);
}

/* ---- running the program */

static BOOL Exited(void) { return WaitForSingleObject(process, 0) == WAIT_OBJECT_0; }

/* Waits (in steps of 50 ms, at most a minute) for a window of the class; NULL when the program ended first. */
static HWND WaitFor(const wchar_t* cls) {
  int i;
  for (i = 0; i < 1200; i++) {
    HWND w = Find(cls);
    if (w) return w;
    if (Exited()) return NULL;
    Sleep(50);
  }
  return NULL;
}

static void WaitGone(HWND w) {
  int i;
  for (i = 0; i < 1200 && IsWindow(w) && IsWindowVisible(w) && !Exited(); i++) Sleep(50);
}

static BOOL CALLBACK LongestStatic(HWND w, LPARAM lp) {
  wchar_t* best = (wchar_t*)lp;
  wchar_t cls[16], text[2048];
  GetClassNameW(w, cls, 16);
  if (lstrcmpiW(cls, L"Static") != 0) return TRUE;
  Text(w, text, 2048);
  if (lstrlenW(text) > lstrlenW(best)) lstrcpyW(best, text);
  return TRUE;
}

static const wchar_t* explorerName; /* -e NAME */
static int explorerFound;

/* Lists the Explorer windows (print: also their titles), closing those whose title holds explorerName. */
static BOOL CALLBACK ListExplorer(HWND w, LPARAM print) {
  wchar_t cls[64], title[512];
  if (!IsWindowVisible(w) || !GetClassNameW(w, cls, 64) || lstrcmpW(cls, L"ExplorerWClass") != 0) return TRUE;
  Text(w, title, 512);
  if (print) Print("EXPLORER", title);
  if (explorerName && wcsstr(title, explorerName)) {
    explorerFound = 1;
    if (print) PostMessageW(w, WM_CLOSE, 0, 0);
  }
  return TRUE;
}

int wmain(int argc, wchar_t** argv) {
  const wchar_t *dest = NULL, *answers = L"";
  int check = -1, layout = 0, cancel = 0, explorer = 0, pause = 0, i = 1;
  wchar_t line[4096];
  STARTUPINFOW si;
  PROCESS_INFORMATION pi;
  HWND win = NULL;
  DWORD code = 0;
  SetProcessDPIAware();
  for (; i < argc && argv[i][0] == L'-'; i++) {
    if (!lstrcmpW(argv[i], L"-d") && i + 1 < argc) dest = argv[++i];
    else if (!lstrcmpW(argv[i], L"-a") && i + 1 < argc) answers = argv[++i];
    else if (!lstrcmpW(argv[i], L"-c") && i + 1 < argc) check = _wtoi(argv[++i]);
    else if (!lstrcmpW(argv[i], L"-l")) layout = 1;
    else if (!lstrcmpW(argv[i], L"-w") && i + 1 < argc) pause = _wtoi(argv[++i]);
    else if (!lstrcmpW(argv[i], L"-k")) cancel = 1;
    else if (!lstrcmpW(argv[i], L"-e") && i + 1 < argc) explorer = 1, explorerName = argv[++i];
    else if (!lstrcmpW(argv[i], L"-E")) explorer = 2;
    else break;
  }
  if (i >= argc) {
    fprintf(stderr,
            "usage: sfx_window_driver [-d FOLDER] [-a ANSWERS] [-c 0|1] [-l] [-k] [-w MS] [-e NAME|-E] PROGRAM "
            "[ARGS...]\n");
    return 2;
  }
  _snwprintf(line, 4096, L"\"%ls\"", argv[i]);
  for (int k = i + 1; k < argc; k++) {
    size_t n = wcslen(line);
    _snwprintf(line + n, 4096 - n, L" \"%ls\"", argv[k]);
  }
  memset(&si, 0, sizeof si);
  si.cb = sizeof si;
  if (!CreateProcessW(argv[i], line, NULL, NULL, FALSE, 0, NULL, NULL, &si, &pi)) {
    printf("EXIT start failed %lu\n", GetLastError());
    return 1;
  }
  pid = pi.dwProcessId;
  process = pi.hProcess;
  /* the window, unless the program runs without it (-o) */
  if (!wcsstr(line, L"\" \"-o") && !wcsstr(line, L"\" \"/o")) win = WaitFor(L"QuorbelSfxWindow");
  if (win) {
    if (layout) CheckLayout(win);
    printf("CHECK %d\n", SendMessageW(GetDlgItem(win, 106), BM_GETCHECK, 0, 0) == BST_CHECKED);
    Sleep(pause);
    if (dest) SetWindowTextW(GetDlgItem(win, 101), dest);
    if (check >= 0) SendMessageW(GetDlgItem(win, 106), BM_SETCHECK, check ? BST_CHECKED : BST_UNCHECKED, 0);
    PostMessageW(win, WM_COMMAND, cancel ? IDCANCEL : IDOK, 0);
  }
  /* the questions and the final message, until the program ends */
  while (!Exited()) {
    HWND q = Find(L"QuorbelSfxQuestion"), box = q ? NULL : Find(L"#32770");
    if (q) {
      wchar_t name[1024], have[256], come[256], all[1600];
      int id = IDNO;
      Text(GetDlgItem(q, 113), name, 1024);
      Text(GetDlgItem(q, 114), have, 256);
      Text(GetDlgItem(q, 115), come, 256);
      _snwprintf(all, 1600, L"%ls | %ls | %ls", name, have, come);
      Print("QUESTION", all);
      if (layout) CheckLayout(q);
      Sleep(pause);
      switch (*answers ? *answers++ : L'n') {
        case L'y':
          id = IDYES;
          break;
        case L'a':
          id = 110;
          break;
        case L's':
          id = 111;
          break;
        case L'r':
          id = VK_RETURN;
          break;
        case L'e':
          id = VK_ESCAPE;
          break;
      }
      if (id == VK_RETURN || id == VK_ESCAPE) {
        /* the key, to the control with the focus, as the keyboard gives it */
        GUITHREADINFO gti;
        memset(&gti, 0, sizeof gti);
        gti.cbSize = sizeof gti;
        GetGUIThreadInfo(GetWindowThreadProcessId(q, NULL), &gti);
        PostMessageW(gti.hwndFocus ? gti.hwndFocus : q, WM_KEYDOWN, id, 1);
        PostMessageW(gti.hwndFocus ? gti.hwndFocus : q, WM_KEYUP, id, 0xC0000001);
      } else {
        PostMessageW(q, WM_COMMAND, id, 0);
      }
      WaitGone(q);
    } else if (box) {
      wchar_t status[1024] = L"", text[2048] = L"";
      if (win) Text(GetDlgItem(win, 103), status, 1024);
      if (win && layout) CheckLayout(win); /* the status line at the end is whole too */
      EnumChildWindows(box, LongestStatic, (LPARAM)text);
      Print("STATUS", status);
      Print("BOX", text);
      Sleep(pause);
      PostMessageW(box, WM_COMMAND, IDOK, 0);
      WaitGone(box);
    } else {
      WaitForSingleObject(process, 50);
    }
  }
  GetExitCodeProcess(process, &code);
  printf("EXIT %lu\n", code);
  fflush(stdout);
  if (explorer) {
    for (i = 0; i < 600 && explorer == 1 && !explorerFound; i++) {
      EnumWindows(ListExplorer, 0);
      if (!explorerFound) Sleep(50);
    }
    EnumWindows(ListExplorer, 1);
  }
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  return 0;
}
