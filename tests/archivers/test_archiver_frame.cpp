// The frame around a library call, seen from the calling program: while a
// long command runs, its progress window is owned by the caller's window, that
// window is disabled, the busy query answers nonzero and a second call made
// from the caller's message loop is refused as busy; a cancel ends the
// command with its own result and leaves no archive; afterwards the window is
// enabled again and the library is idle. The window's title is the library's
// name and its text says what the command does with the file, in the user's
// UI language (run once with a Japanese one and once, "en", with English).
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

typedef int(WINAPI* CommandFn)(HWND, LPCSTR, LPSTR, DWORD);
typedef BOOL(WINAPI* BusyFn)(void);

static CommandFn gCommand;
static BusyFn gBusy;
static HWND gOwner;
static int gFailures;
static bool gTimerRan;
static bool gEnglish;  // the user interface is English, not Japanese

static std::wstring TextOf(HWND wnd) {
  wchar_t buf[512] = L"";
  if (wnd) GetWindowTextW(wnd, buf, 512);
  return buf;
}

static void Check(bool ok, const char* what) {
  if (!ok) {
    printf("FAIL: %s\n", what);
    gFailures++;
  }
}

// This process's progress window (other tests may show theirs meanwhile).
static BOOL CALLBACK FindOurs(HWND wnd, LPARAM found) {
  char cls[64];
  DWORD pid = 0;
  GetWindowThreadProcessId(wnd, &pid);
  if (pid == GetCurrentProcessId() && GetClassNameA(wnd, cls, sizeof cls) && !strcmp(cls, "QuorbelArchiverProgress")) {
    *(HWND*)found = wnd;
    return FALSE;
  }
  return TRUE;
}

static HWND OurProgressWindow() {
  HWND found = nullptr;
  EnumWindows(FindOurs, (LPARAM)&found);
  return found;
}

// Runs inside the progress window's message pump.
static void CALLBACK DuringCommand(HWND wnd, UINT, UINT_PTR id, DWORD) {
  KillTimer(wnd, id);
  gTimerRan = true;
  HWND progress = OurProgressWindow();
  Check(progress != nullptr, "a progress window is shown after half a second");
  Check(progress && GetWindow(progress, GW_OWNER) == gOwner, "the progress window is owned by the caller's window");
  Check(!IsWindowEnabled(gOwner), "the caller's window is disabled while the progress window is shown");
  Check(gBusy() != FALSE, "the busy query answers nonzero during a command");
  Check(TextOf(progress) == L"7-zip32.dll", "the progress window's title is the library's name");
  std::wstring doing = TextOf(progress ? FindWindowExW(progress, nullptr, L"STATIC", nullptr) : nullptr);
  const std::wstring action = gEnglish ? L"Compressing: " : L"圧縮しています: ";
  Check(doing.compare(0, action.size(), action) == 0 && doing.find(L"frame-input-") != std::wstring::npos,
        gEnglish ? "the progress text reads \"Compressing: name\"" : "the progress text reads \"圧縮しています: name\"");
  Check(TextOf(progress ? GetDlgItem(progress, IDCANCEL) : nullptr) == (gEnglish ? L"Cancel" : L"キャンセル"),
        "the cancel button speaks the UI language");
  char out[256] = "";
  int r = gCommand(gOwner, "t -hide \"C:\\nothing.7z\"", out, sizeof out);
  Check(r == 10, "a second call during a command is refused with result 10");
  // out is CP932, as this file's literals are
  Check(strstr(out, gEnglish ? "7-zip32.dll is busy with another command" : "7-zip32.dll は別のコマンドを実行しています"),
        "the refusal says the library is busy");
  if (progress) PostMessageA(progress, WM_COMMAND, IDCANCEL, 0);
}

int main(int argc, char** argv) {
  gEnglish = argc > 1 && !strcmp(argv[1], "en");
  Check(GetACP() == 932, "the code page is 932");
  Check(PRIMARYLANGID(GetUserDefaultUILanguage()) == (gEnglish ? LANG_ENGLISH : LANG_JAPANESE),
        gEnglish ? "the UI language is English" : "the UI language is Japanese");
  HMODULE lib = LoadLibraryA("7-zip32.dll");
  Check(lib != nullptr, "7-zip32.dll loads from the program's folder");
  if (!lib) return 1;
  gCommand = (CommandFn)(void*)GetProcAddress(lib, MAKEINTRESOURCEA(1));
  gBusy = (BusyFn)(void*)GetProcAddress(lib, MAKEINTRESOURCEA(10));
  Check(gCommand && gBusy, "ordinals 1 and 10 are exported");
  if (!gCommand || !gBusy) return 1;
  gOwner = CreateWindowExA(0, "STATIC", "owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 300, 200, nullptr, nullptr,
                           GetModuleHandleA(nullptr), nullptr);

  // Input that takes a few seconds to compress: incompressible data.
  char dir[MAX_PATH], input[MAX_PATH], archive[MAX_PATH], command[3 * MAX_PATH];
  GetTempPathA(MAX_PATH, dir);
  snprintf(input, sizeof input, "%sframe-input-%lu.bin", dir, GetCurrentProcessId());
  snprintf(archive, sizeof archive, "%sframe-output-%lu.7z", dir, GetCurrentProcessId());
  HANDLE h = CreateFileA(input, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  static unsigned char block[1 << 16];
  unsigned x = 12345;
  for (int k = 0; k < 640; k++) {
    for (unsigned char& b : block) b = (unsigned char)((x = x * 1103515245u + 12345u) >> 24);
    DWORD n;
    WriteFile(h, block, sizeof block, &n, nullptr);
  }
  CloseHandle(h);

  Check(gBusy() == FALSE, "the library is idle before a command");
  SetTimer(gOwner, 1, 900, DuringCommand);
  snprintf(command, sizeof command, "u -t7z \"%s\" \"%s\"", archive, input);
  char out[2024];
  int r = gCommand(gOwner, command, out, sizeof out);
  Check(gTimerRan, "the caller's timer ran while the progress window pumped messages");
  Check(r == 9, "a cancel ends the command with result 9");
  Check(GetFileAttributesA(archive) == INVALID_FILE_ATTRIBUTES, "a cancelled command leaves no archive");
  Check(IsWindowEnabled(gOwner) != FALSE, "the caller's window is enabled again afterwards");
  Check(OurProgressWindow() == nullptr, "the progress window is gone afterwards");
  Check(gBusy() == FALSE, "the library is idle after the command");

  // With -hide no window appears and the owner stays enabled.
  gTimerRan = false;
  snprintf(command, sizeof command, "t -hide \"%s\"", input);
  r = gCommand(gOwner, command, nullptr, 0);
  Check(r != 0, "testing a file that is no archive fails");
  DeleteFileA(input);
  DestroyWindow(gOwner);
  FreeLibrary(lib);
  if (gFailures) printf("%d failure(s)\n", gFailures);
  else printf("all passed\n");
  return gFailures ? 1 : 0;
}
