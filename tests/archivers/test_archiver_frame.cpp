// The frame around a library call, seen from the calling program: while a
// long command runs, its progress window is owned by the caller's window, that
// window is disabled, the busy query answers nonzero and a second call made
// from the caller's message loop is refused as busy; a cancel ends the
// command with its own result and leaves no archive; afterwards the window is
// enabled again and the library is idle. The window's title names the action
// and the archive, and its text says what the command does with the file, in the user's
// UI language (run once with a Japanese one and once, "en", with English).
// The password dialog of an encrypted ZIP is owned by the caller's window too,
// which it disables; after a wrong password it says so and asks again, and
// the right one extracts the file.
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
  wchar_t title[MAX_PATH];
  swprintf(title, MAX_PATH, gEnglish ? L"Compressing - frame-output-%lu.7z" : L"圧縮中 - frame-output-%lu.7z",
           GetCurrentProcessId());
  Check(TextOf(progress) == title, "the progress window's title names the action and the archive");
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

// ---- the password dialog ----

static unsigned Crc32(const unsigned char* p, size_t n) {
  unsigned c = 0xFFFFFFFFu;
  for (size_t i = 0; i < n; i++) {
    c ^= p[i];
    for (int k = 0; k < 8; k++) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1)));
  }
  return ~c;
}

// The traditional ZIP encryption (APPNOTE 6.1), encrypting side.
struct ZipKeys {
  unsigned k0 = 0x12345678u, k1 = 0x23456789u, k2 = 0x34567890u;
  static unsigned Step(unsigned crc, unsigned char b) {
    crc ^= b;
    for (int k = 0; k < 8; k++) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
    return crc;
  }
  void Update(unsigned char c) {
    k0 = Step(k0, c);
    k1 = (k1 + (k0 & 0xFF)) * 134775813u + 1;
    k2 = Step(k2, (unsigned char)(k1 >> 24));
  }
  unsigned char Encrypt(unsigned char p) {
    unsigned t = (k2 | 2) & 0xFFFF;
    unsigned char c = (unsigned char)(p ^ ((t * (t ^ 1)) >> 8));
    Update(p);
    return c;
  }
};

static void Put(std::string& s, unsigned v, int bytes) {
  for (int i = 0; i < bytes; i++) s.push_back(char((v >> (8 * i)) & 0xFF));
}

// A ZIP of one stored file "secret.txt", encrypted with password.
static std::string EncryptedZip(const char* password, const std::string& data) {
  ZipKeys keys;
  for (const char* c = password; *c; c++) keys.Update((unsigned char)*c);
  unsigned crc = Crc32((const unsigned char*)data.data(), data.size());
  std::string body;
  for (int i = 0; i < 11; i++) body.push_back((char)keys.Encrypt((unsigned char)(i * 37)));
  body.push_back((char)keys.Encrypt((unsigned char)(crc >> 24)));
  for (char c : data) body.push_back((char)keys.Encrypt((unsigned char)c));
  const std::string name = "secret.txt";
  std::string local, central, end;
  Put(local, 0x04034b50, 4), Put(local, 20, 2), Put(local, 1, 2), Put(local, 0, 2), Put(local, 0x50210000, 4);
  Put(local, crc, 4), Put(local, unsigned(body.size()), 4), Put(local, unsigned(data.size()), 4);
  Put(local, unsigned(name.size()), 2), Put(local, 0, 2);
  local += name + body;
  Put(central, 0x02014b50, 4), Put(central, 20, 2), Put(central, 20, 2), Put(central, 1, 2), Put(central, 0, 2);
  Put(central, 0x50210000, 4), Put(central, crc, 4), Put(central, unsigned(body.size()), 4);
  Put(central, unsigned(data.size()), 4), Put(central, unsigned(name.size()), 2), Put(central, 0, 4);
  Put(central, 0, 4), Put(central, 0x20, 4), Put(central, 0, 4);
  central += name;
  Put(end, 0x06054b50, 4), Put(end, 0, 4), Put(end, 1, 2), Put(end, 1, 2), Put(end, unsigned(central.size()), 4);
  Put(end, unsigned(local.size()), 4), Put(end, 0, 2);
  return local + central + end;
}

static int gDialogs;

// This process's password dialog (a dialog with the library's password box, id 1001).
static BOOL CALLBACK FindDialog(HWND wnd, LPARAM found) {
  char cls[64];
  DWORD pid = 0;
  GetWindowThreadProcessId(wnd, &pid);
  if (pid == GetCurrentProcessId() && IsWindowVisible(wnd) && GetClassNameA(wnd, cls, sizeof cls) &&
      !strcmp(cls, "#32770") && GetDlgItem(wnd, 1001)) {
    *(HWND*)found = wnd;
    return FALSE;
  }
  return TRUE;
}

// Runs in the dialog's own message loop, on the caller's thread: the first
// time it types a wrong password, then the right one.
static void CALLBACK AnswerDialog(HWND wnd, UINT, UINT_PTR, DWORD) {
  HWND dlg = nullptr;
  EnumWindows(FindDialog, (LPARAM)&dlg);
  if (!dlg || GetPropA(dlg, "answered")) return;
  SetPropA(dlg, "answered", (HANDLE)1);
  gDialogs++;
  Check(GetWindow(dlg, GW_OWNER) == wnd, "the password dialog is owned by the caller's window");
  Check(!IsWindowEnabled(wnd), "the caller's window is disabled while the password dialog is shown");
  Check(TextOf(dlg) == (gEnglish ? L"Password" : L"パスワード"), "the password dialog's title speaks the UI language");
  std::wstring text = TextOf(GetDlgItem(dlg, 1002));
  const std::wstring wrong = gEnglish ? L"Wrong password" : L"パスワードが違います";
  Check((text.find(wrong) != std::wstring::npos) == (gDialogs == 2),
        "the second dialog, and only it, says the password was wrong");
  Check(text.find(L"secret-") != std::wstring::npos, "the dialog names the archive");
  HWND edit = GetDlgItem(dlg, 1001);
  for (const char* c = gDialogs == 1 ? "nope" : "open sesame"; *c; c++) SendMessageA(edit, WM_CHAR, *c, 0);
  PostMessageA(GetDlgItem(dlg, IDOK), BM_CLICK, 0, 0);
}

static void TestPasswordDialog(const char* dir) {
  char archive[MAX_PATH], folder[MAX_PATH], file[MAX_PATH], command[3 * MAX_PATH];
  snprintf(archive, sizeof archive, "%ssecret-%lu.zip", dir, GetCurrentProcessId());
  snprintf(folder, sizeof folder, "%ssecret-out-%lu", dir, GetCurrentProcessId());
  snprintf(file, sizeof file, "%s\\secret.txt", folder);
  const std::string data = "the content of an encrypted file\r\n";
  std::string zip = EncryptedZip("open sesame", data);
  HANDLE h = CreateFileA(archive, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  DWORD n;
  WriteFile(h, zip.data(), DWORD(zip.size()), &n, nullptr);
  CloseHandle(h);
  UINT_PTR timer = SetTimer(gOwner, 2, 100, AnswerDialog);
  snprintf(command, sizeof command, "x \"%s\" -o\"%s\\\" *", archive, folder);
  char out[2024] = "";
  int r = gCommand(gOwner, command, out, sizeof out);
  KillTimer(gOwner, timer);
  Check(r == 0, "the password typed into the dialog extracts the file");
  Check(gDialogs == 2, "a wrong password makes the dialog ask again");
  char got[128] = "";
  h = CreateFileA(file, GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ReadFile(h, got, sizeof got - 1, &n, nullptr);
  CloseHandle(h);
  Check(h != INVALID_HANDLE_VALUE && data == got, "the extracted file is the original");
  Check(IsWindowEnabled(gOwner) != FALSE, "the caller's window is enabled again after the dialog");
  Check(!strstr(out, "sesame") && !strstr(out, "nope"), "no password appears in the output");
  DeleteFileA(file);
  RemoveDirectoryA(folder);
  DeleteFileA(archive);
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

  TestPasswordDialog(dir);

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
