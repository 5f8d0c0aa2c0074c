// Drives the built Quorbel.exe from outside, as a user would, inside Wine's
// virtual desktop: it starts the program, finds its windows, presses keys and
// mouse buttons with SendInput, reads what the windows show and checks the
// files the program leaves. It never calls the program's own code.
//
//   driver.exe <journey> <program folder> <work folder> [extra]
//
// <program folder> holds the built Quorbel.exe, UNLHA32.DLL, 7-zip32.dll and
// Quorbel.chm; each journey copies them into <work folder>jN\ so that it
// starts without a state file. <work folder>fixtures\ holds the input files
// that the test script made. A screenshot is asked for by creating
// <work folder>shots\NAME.req; the script takes it and deletes the file.
// Every check prints one line, "ok: ..." or "FAILED: ..."; the exit code is 0
// when nothing failed.
#include <windows.h>
#include <shellapi.h>
#include <shlobj.h>
#include <stdio.h>
#include <string.h>
#include <string>
#include <vector>
#include "ui/resource.h"
#include "tests/support/findwindow.h"

namespace {

// The user's desktop with a trailing backslash: the output folder of a first
// start.
std::wstring Desktop()
{
    wchar_t path[MAX_PATH] = L"";
    SHGetFolderPathW(nullptr, CSIDL_DESKTOPDIRECTORY, nullptr, 0, path);
    std::wstring desktop = path;
    if (!desktop.empty() && desktop.back() != L'\\') desktop += L'\\';
    return desktop;
}

// ---- Report ------------------------------------------------------------------

int failures = 0;

void Say(const std::wstring& line)
{
    int n = WideCharToMultiByte(CP_UTF8, 0, line.c_str(), (int)line.size(), nullptr, 0, nullptr, nullptr);
    std::string bytes(n, 0);
    WideCharToMultiByte(CP_UTF8, 0, line.c_str(), (int)line.size(), &bytes[0], n, nullptr, nullptr);
    bytes += "\n";
    fwrite(bytes.data(), 1, bytes.size(), stdout);
    fflush(stdout);
}

bool Check(bool ok, const std::wstring& what)
{
    Say((ok ? L"ok: " : L"FAILED: ") + what);
    if (!ok) ++failures;
    return ok;
}

// Compares a text the program shows with the one expected and names both.
bool CheckText(const std::wstring& got, const std::wstring& expected, const std::wstring& what)
{
    return Check(got == expected, what + L" reads \"" + expected + L"\"" +
                 (got == expected ? L"" : L" (it reads \"" + got + L"\")"));
}

std::wstring Num(long long n) { return std::to_wstring(n); }

template <class F> bool WaitFor(F condition, int milliseconds = 5000)
{
    for (int waited = 0;; waited += 20) {
        if (condition()) return true;
        if (waited >= milliseconds) return false;
        Sleep(20);
    }
}

// ---- Files -------------------------------------------------------------------

std::wstring programFolder, workRoot;

bool Exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

void MakeFolder(const std::wstring& path)
{
    for (size_t at = 3; at <= path.size(); ++at)
        if (at == path.size() || path[at] == L'\\') CreateDirectoryW(path.substr(0, at).c_str(), nullptr);
}

void RemoveTree(const std::wstring& path)
{
    DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return;
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
        WIN32_FIND_DATAW found;
        HANDLE search = FindFirstFileW((path + L"\\*").c_str(), &found);
        if (search != INVALID_HANDLE_VALUE) {
            do {
                if (wcscmp(found.cFileName, L".") && wcscmp(found.cFileName, L".."))
                    RemoveTree(path + L"\\" + found.cFileName);
            } while (FindNextFileW(search, &found));
            FindClose(search);
        }
        RemoveDirectoryW(path.c_str());
    } else {
        SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
        DeleteFileW(path.c_str());
    }
}

std::string ReadAll(const std::wstring& path)
{
    std::string data;
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return data;
    char chunk[65536];
    DWORD got = 0;
    while (ReadFile(file, chunk, sizeof chunk, &got, nullptr) && got) data.append(chunk, got);
    CloseHandle(file);
    return data;
}

bool SameFiles(const std::wstring& a, const std::wstring& b)
{
    return Exists(a) && Exists(b) && ReadAll(a) == ReadAll(b);
}

std::wstring Fixture(const wchar_t* name) { return workRoot + L"fixtures\\" + name; }

// A fresh journey folder with the program, its libraries and its help file,
// and the given fixtures copied into its in\ folder.
std::wstring Install(const wchar_t* journey, std::vector<const wchar_t*> inputs = {})
{
    std::wstring folder = workRoot + journey + L"\\";
    RemoveTree(folder.substr(0, folder.size() - 1));
    MakeFolder(folder + L"in");
    for (const wchar_t* name : { L"Quorbel.exe", L"UNLHA32.DLL", L"7-zip32.dll", L"Quorbel.chm" })
        Check(CopyFileW((programFolder + name).c_str(), (folder + name).c_str(), FALSE) != 0,
              std::wstring(L"copied ") + name + L" into " + folder);
    for (const wchar_t* name : inputs)
        Check(CopyFileW(Fixture(name).c_str(), (folder + L"in\\" + name).c_str(), FALSE) != 0,
              std::wstring(L"copied the fixture ") + name);
    return folder;
}

// The state file's settings block: window rectangle at 16, the options at 32,
// the mode word at 76, the work folder at 80, the output folder at 340.
const size_t kSettingsAt = 16, kOptionsAt = 32, kModeAt = 76, kWorkFolderAt = 80, kOutputFolderAt = 340, kListsAt = 600;

long I32(const std::string& bytes, size_t at)
{
    if (bytes.size() < at + 4) return -99999;
    long value;
    memcpy(&value, bytes.data() + at, 4);
    return value;
}

std::wstring FromCp932(const std::string& text)
{
    int n = MultiByteToWideChar(932, 0, text.data(), (int)text.size(), nullptr, 0);
    std::wstring wide(n, 0);
    MultiByteToWideChar(932, 0, text.data(), (int)text.size(), &wide[0], n);
    return wide;
}

std::wstring TextAt(const std::string& bytes, size_t at)
{
    if (bytes.size() <= at) return L"";
    return FromCp932(std::string(bytes.c_str() + at));
}

// ---- Screenshots -------------------------------------------------------------

void Shot(const std::wstring& name)
{
    // Windows that have just changed paint when their queue runs empty.
    Sleep(400);
    std::wstring request = workRoot + L"shots\\" + name + L".req";
    MakeFolder(workRoot + L"shots");
    HANDLE file = CreateFileW(request.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        Check(false, L"asked for the screenshot " + name);
        return;
    }
    CloseHandle(file);
    if (!WaitFor([&] { return !Exists(request); }, 20000)) Check(false, L"the screenshot " + name + L" was taken");
}

// ---- Windows of other processes ------------------------------------------------

// A visible top-level window of a process (any process for pid 0) and class.
HWND FindTop(DWORD pid, const wchar_t* className)
{
    char name[64] = "";
    WideCharToMultiByte(CP_ACP, 0, className, -1, name, sizeof name, nullptr, nullptr);
    return FindTopWindow(pid, name);
}

struct Collect {
    DWORD pid;
    const wchar_t* className;
    std::vector<HWND> found;
};

BOOL CALLBACK CollectVisible(HWND window, LPARAM data)
{
    Collect* c = (Collect*)data;
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    wchar_t name[64] = L"";
    GetClassNameW(window, name, 64);
    if (pid == c->pid && !wcscmp(name, c->className) && IsWindowVisible(window)) c->found.push_back(window);
    return TRUE;
}

// Every visible top-level window of a process and class (open submenus).
std::vector<HWND> VisibleWindows(DWORD pid, const wchar_t* className)
{
    Collect c = { pid, className, {} };
    EnumWindows(CollectVisible, (LPARAM)&c);
    return c.found;
}

HWND WaitTop(DWORD pid, const wchar_t* className, int milliseconds = 10000)
{
    HWND found = nullptr;
    WaitFor([&] { return (found = FindTop(pid, className)) != nullptr; }, milliseconds);
    return found;
}

// Window texts of another process: Wine hands ANSI texts across processes as
// UTF-16, so everything is read with the wide messages.
std::wstring Text(HWND window)
{
    wchar_t text[2048] = L"";
    DWORD_PTR result = 0;
    SendMessageTimeoutW(window, WM_GETTEXT, 2048, (LPARAM)text, SMTO_NORMAL, 5000, &result);
    return text;
}

RECT Rect(HWND window)
{
    RECT r = {};
    GetWindowRect(window, &r);
    return r;
}

std::wstring RectText(const RECT& r)
{
    return L"(" + Num(r.left) + L", " + Num(r.top) + L", " + Num(r.right) + L", " + Num(r.bottom) + L")";
}

// Returns once the window's thread has handled everything sent before (a job
// runs on that thread, so this also waits for a job to end).
bool Idle(HWND window, int milliseconds = 60000)
{
    DWORD_PTR result = 0;
    return SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_NORMAL, milliseconds, &result) != 0;
}

void ClickAt(int x, int y, bool right = false);

struct Program {
    PROCESS_INFORMATION pi = {};
    HWND main = nullptr;
    HWND Item(int id) const { return GetDlgItem(main, id); }
    HWND DestEdit() const { return FindWindowExW(Item(IDC_DESTCOMBO), nullptr, L"Edit", nullptr); }
};

bool Start(Program& p, const std::wstring& folder, const std::wstring& arguments)
{
    std::wstring line = L"\"" + folder + L"Quorbel.exe\"" + (arguments.empty() ? L"" : L" " + arguments);
    std::vector<wchar_t> text(line.begin(), line.end());
    text.push_back(0);
    STARTUPINFOW si = {};
    si.cb = sizeof si;
    ForgetEarlierClicks();
    bool ok = CreateProcessW((folder + L"Quorbel.exe").c_str(), text.data(), nullptr, nullptr, FALSE, 0, nullptr,
                             folder.c_str(), &si, &p.pi) != 0;
    if (!ok) Check(false, L"started " + line);
    return ok;
}

// Starts the program and waits for its main window to show.
bool StartShown(Program& p, const std::wstring& folder, const std::wstring& arguments = L"")
{
    if (!Start(p, folder, arguments)) return false;
    p.main = WaitTop(p.pi.dwProcessId, L"R.T.ProgQuorbel", 20000);
    if (!Check(p.main != nullptr, L"the main window shows" + (arguments.empty() ? L"" : L" for " + arguments)))
        return false;
    Idle(p.main);
    // Keys go to the active window: a click on the caption activates it when
    // the start did not.
    if (!WaitFor([&] { return GetForegroundWindow() == p.main; }, 2000)) {
        RECT r = Rect(p.main);
        ClickAt(r.left + 60, r.top + GetSystemMetrics(SM_CYFIXEDFRAME) + GetSystemMetrics(SM_CYCAPTION) / 2);
        Check(WaitFor([&] { return GetForegroundWindow() == p.main; }, 2000), L"the main window is active");
    }
    Sleep(300);  // the focus events of the activation settle
    return true;
}

bool Running(const Program& p) { return p.pi.hProcess && WaitForSingleObject(p.pi.hProcess, 0) == WAIT_TIMEOUT; }

bool WaitExit(Program& p, int milliseconds = 15000)
{
    return p.pi.hProcess && WaitForSingleObject(p.pi.hProcess, milliseconds) == WAIT_OBJECT_0;
}

DWORD ExitCode(const Program& p)
{
    DWORD code = STILL_ACTIVE;
    GetExitCodeProcess(p.pi.hProcess, &code);
    return code;
}

// Ends a program that a failed check left running, so that no process
// outlives the journey.
void Finish(Program& p)
{
    if (!p.pi.hProcess) return;
    if (Running(p)) {
        if (p.main) PostMessageW(p.main, WM_CLOSE, 0, 0);
        if (!WaitExit(p, 5000)) {
            Check(false, L"the program ended");
            TerminateProcess(p.pi.hProcess, 1);
            WaitExit(p, 5000);
        }
    }
    CloseHandle(p.pi.hProcess);
    CloseHandle(p.pi.hThread);
    p.pi = PROCESS_INFORMATION();
}

// ---- Real input ----------------------------------------------------------------

void MouseTo(int x, int y)
{
    INPUT in = {};
    in.type = INPUT_MOUSE;
    in.mi.dx = (x * 65536 + GetSystemMetrics(SM_CXSCREEN) - 1) / GetSystemMetrics(SM_CXSCREEN);
    in.mi.dy = (y * 65536 + GetSystemMetrics(SM_CYSCREEN) - 1) / GetSystemMetrics(SM_CYSCREEN);
    in.mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
    SendInput(1, &in, sizeof in);
    Sleep(30);
    POINT at;
    if (GetCursorPos(&at) && (at.x != x || at.y != y)) SetCursorPos(x, y);
}

void MouseButton(bool right, bool down)
{
    INPUT in = {};
    in.type = INPUT_MOUSE;
    in.mi.dwFlags = right ? (down ? MOUSEEVENTF_RIGHTDOWN : MOUSEEVENTF_RIGHTUP)
                          : (down ? MOUSEEVENTF_LEFTDOWN : MOUSEEVENTF_LEFTUP);
    SendInput(1, &in, sizeof in);
    Sleep(30);
}

void ClickAt(int x, int y, bool right)
{
    MouseTo(x, y);
    MouseButton(right, true);
    MouseButton(right, false);
    Sleep(120);
}

void Click(HWND window, bool right = false)
{
    RECT r = Rect(window);
    ClickAt((r.left + r.right) / 2, (r.top + r.bottom) / 2, right);
}

void Key(WORD key, bool down)
{
    INPUT in = {};
    in.type = INPUT_KEYBOARD;
    in.ki.wVk = key;
    in.ki.wScan = (WORD)MapVirtualKeyW(key, MAPVK_VK_TO_VSC);
    switch (key) {
    case VK_DELETE: case VK_INSERT: case VK_HOME: case VK_END: case VK_PRIOR: case VK_NEXT:
    case VK_LEFT: case VK_RIGHT: case VK_UP: case VK_DOWN:
        in.ki.dwFlags |= KEYEVENTF_EXTENDEDKEY;
        break;
    }
    if (!down) in.ki.dwFlags |= KEYEVENTF_KEYUP;
    SendInput(1, &in, sizeof in);
    Sleep(20);
}

void Tap(WORD key)
{
    Key(key, true);
    Key(key, false);
    Sleep(80);
}

// A key pressed with a modifier, for the menu bar's Alt keys.
void Chord(WORD modifier, WORD key)
{
    Key(modifier, true);
    Tap(key);
    Key(modifier, false);
    Sleep(150);
}

// Opens a menu of the menu bar with Alt and its letter; returns its popup.
// A key that Wine dropped while it resynchronised its key state with X (a
// focus change) is pressed again.
HWND MenuByKey(DWORD pid, WORD letter)
{
    HWND popup = nullptr;
    for (int attempt = 0; attempt < 3 && !popup; ++attempt) {
        Chord(VK_MENU, letter);
        popup = WaitTop(pid, L"#32768", 1500);
        if (!popup) Tap(VK_ESCAPE);  // leaves a menu bar left selected without its popup
    }
    return popup;
}

// A key pressed with a modifier that the program samples with
// GetAsyncKeyState when it handles the key: the modifier stays down until
// `done` reports the effect. Wine resynchronises its key state with X when
// the focus moves, so the modifier is pressed again while waiting.
template <class F> bool ChordUntil(WORD modifier, WORD key, F done, int milliseconds = 5000)
{
    Key(modifier, true);
    Key(key, true);
    bool ok = WaitFor([&] {
        if (done()) return true;
        Key(modifier, true);
        return false;
    }, milliseconds);
    Key(key, false);
    Key(modifier, false);
    Sleep(100);
    return ok;
}

// Types a text as a user with an input method would, character by character.
void Type(const std::wstring& text)
{
    for (wchar_t c : text) {
        INPUT in[2] = {};
        in[0].type = in[1].type = INPUT_KEYBOARD;
        in[0].ki.wScan = in[1].ki.wScan = c;
        in[0].ki.dwFlags = KEYEVENTF_UNICODE;
        in[1].ki.dwFlags = KEYEVENTF_UNICODE | KEYEVENTF_KEYUP;
        SendInput(2, in, sizeof(INPUT));
        Sleep(20);
    }
    Sleep(100);
}

// Drags a window by its caption.
void DragCaption(HWND window, int dx, int dy)
{
    RECT r = Rect(window);
    int x = r.left + 120;
    int y = r.top + GetSystemMetrics(SM_CYFIXEDFRAME) + GetSystemMetrics(SM_CYCAPTION) / 2;
    MouseTo(x, y);
    MouseButton(false, true);
    for (int step = 1; step <= 10; ++step) MouseTo(x + dx * step / 10, y + dy * step / 10);
    Sleep(100);
    MouseButton(false, false);
    Sleep(200);
}

// Clicks the close box in the caption and waits for the program to end.
bool ClickCloseBox(Program& p)
{
    RECT r = Rect(p.main);
    int frame = GetSystemMetrics(SM_CXFIXEDFRAME);
    int caption = GetSystemMetrics(SM_CYCAPTION);
    ClickAt(r.right - frame - GetSystemMetrics(SM_CXSIZE) / 2 - 1, r.top + frame + caption / 2);
    return Check(WaitExit(p), L"the close box ends the program") &&
           Check(ExitCode(p) == 0, L"the program ends with exit code 0 (got " + Num(ExitCode(p)) + L")");
}

// ---- Clipboard ---------------------------------------------------------------------

bool PutOnClipboard(const std::wstring& text)
{
    if (!OpenClipboard(nullptr)) return false;
    EmptyClipboard();
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, (text.size() + 1) * sizeof(wchar_t));
    memcpy(GlobalLock(block), text.c_str(), (text.size() + 1) * sizeof(wchar_t));
    GlobalUnlock(block);
    bool ok = SetClipboardData(CF_UNICODETEXT, block) != nullptr;
    CloseClipboard();
    return ok;
}

// The clipboard's CF_TEXT bytes (code page 932), as the program put them there.
std::wstring ClipboardText()
{
    std::wstring text;
    if (!OpenClipboard(nullptr)) return text;
    if (HANDLE block = GetClipboardData(CF_TEXT)) {
        if (const char* bytes = (const char*)GlobalLock(block)) {
            text = FromCp932(bytes);
            GlobalUnlock(block);
        }
    }
    CloseClipboard();
    return text;
}

// ---- The screen: menus are read from their pixels ------------------------------------
// Menus belong to the process that shows them, and Wine does not answer menu
// queries from another process, so items and check marks are found on the
// screen: rows of dark text and dark marks in the check-mark column.

struct Pixels {
    RECT area = {};
    std::vector<DWORD> bgr;
    DWORD At(int x, int y) const { return bgr[(size_t)(y - area.top) * (area.right - area.left) + (x - area.left)]; }
};

Pixels Grab(const RECT& area)
{
    Pixels p;
    p.area = area;
    int w = area.right - area.left, h = area.bottom - area.top;
    if (w <= 0 || h <= 0) return p;
    p.bgr.resize((size_t)w * h);
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = w;
    info.bmiHeader.biHeight = -h;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(memory, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, w, h, screen, area.left, area.top, SRCCOPY);
    GdiFlush();
    memcpy(p.bgr.data(), bits, p.bgr.size() * 4);
    SelectObject(memory, old);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    return p;
}

bool Dark(DWORD pixel) { return (pixel & 0xff) < 100 && ((pixel >> 8) & 0xff) < 100 && ((pixel >> 16) & 0xff) < 100; }

struct Span {
    int from, to;   // screen coordinates, to exclusive
    bool marked;    // a dark mark in the check-mark column (menu rows)
};

// Runs of positions that hold dark pixels, joined across gaps below `gap`.
std::vector<Span> Runs(const std::vector<bool>& dark, int origin, int gap)
{
    std::vector<Span> spans;
    for (int i = 0; i < (int)dark.size(); ++i) {
        if (!dark[i]) continue;
        if (!spans.empty() && i + origin - spans.back().to < gap) spans.back().to = i + origin + 1;
        else spans.push_back({ i + origin, i + origin + 1, false });
    }
    return spans;
}

bool Light(DWORD pixel) { return (pixel & 0xff) > 200 && ((pixel >> 8) & 0xff) > 200 && ((pixel >> 16) & 0xff) > 200; }

// The rows of a popup menu with their check marks, top to bottom. Text and
// marks are dark, except on the highlighted item, where they are light on
// the highlight colour.
std::vector<Span> MenuRows(HWND popup)
{
    Sleep(250);  // the menu paints after it shows
    RECT r = Rect(popup);
    Pixels p = Grab(r);
    if (p.bgr.empty()) return {};
    COLORREF h = GetSysColor(COLOR_HIGHLIGHT);
    DWORD highlight = (GetRValue(h) << 16) | (GetGValue(h) << 8) | GetBValue(h);
    int markFrom = r.left + 3, markTo = r.left + 3 + GetSystemMetrics(SM_CXMENUCHECK);
    int textFrom = markTo + 2, textTo = r.right - 14;
    std::vector<bool> text(r.bottom - r.top), mark(r.bottom - r.top);
    for (int y = r.top + 2; y < r.bottom - 2; ++y) {
        bool lit = (p.At(r.left + 4, y) & 0xffffff) == highlight;
        auto ink = [&](int x) { return lit ? Light(p.At(x, y)) : Dark(p.At(x, y)); };
        for (int x = textFrom; x < textTo; ++x) if (ink(x)) { text[y - r.top] = true; break; }
        for (int x = markFrom; x < markTo; ++x) if (ink(x)) { mark[y - r.top] = true; break; }
    }
    std::vector<Span> rows = Runs(text, r.top, 5);
    for (Span& row : rows)
        for (int y = row.from - 3; y < row.to + 3; ++y)
            if (y >= r.top && y < r.bottom && mark[y - r.top]) row.marked = true;
    return rows;
}

// Which rows carry a check mark, as text such as "0 1 [2] 3" for reports.
std::wstring RowsText(const std::vector<Span>& rows)
{
    std::wstring text;
    for (size_t i = 0; i < rows.size(); ++i)
        text += (i ? L" " : L"") + (rows[i].marked ? L"[" + Num(i) + L"]" : Num(i));
    return text;
}

// The items of the main window's menu bar, left to right, as spans of x.
std::vector<Span> MenuBarItems(HWND main)
{
    POINT client = { 0, 0 };
    ClientToScreen(main, &client);
    RECT r = Rect(main);
    RECT bar = { client.x, client.y - GetSystemMetrics(SM_CYMENU) + 2, r.right - 4, client.y - 2 };
    Pixels p = Grab(bar);
    std::vector<bool> dark(bar.right - bar.left);
    for (int x = bar.left; x < bar.right && !p.bgr.empty(); ++x)
        for (int y = bar.top; y < bar.bottom; ++y) if (Dark(p.At(x, y))) { dark[x - bar.left] = true; break; }
    return Runs(dark, bar.left, 12);
}

int MenuBarY(HWND main)
{
    POINT client = { 0, 0 };
    ClientToScreen(main, &client);
    return client.y - GetSystemMetrics(SM_CYMENU) / 2 - 1;
}

// Opens a menu of the menu bar with a mouse click; returns its popup window.
HWND ClickMenuBar(Program& p, size_t index)
{
    std::vector<Span> items = MenuBarItems(p.main);
    if (!Check(items.size() == 4, L"the menu bar shows four menus (found " + Num(items.size()) + L")") ||
        index >= items.size())
        return nullptr;
    ClickAt((items[index].from + items[index].to) / 2, MenuBarY(p.main));
    return WaitTop(p.pi.dwProcessId, L"#32768", 5000);
}

// Clicks row `index` of an open popup menu (or only points at it).
bool ClickMenuRow(HWND popup, size_t index, size_t expectedRows, bool click = true)
{
    std::vector<Span> rows = MenuRows(popup);
    if (!Check(rows.size() == expectedRows, L"the menu shows " + Num(expectedRows) + L" items (found " +
                                                Num(rows.size()) + L")") || index >= rows.size())
        return false;
    RECT r = Rect(popup);
    int x = (r.left + r.right) / 2, y = (rows[index].from + rows[index].to) / 2;
    if (click) ClickAt(x, y);
    else MouseTo(x, y);
    return true;
}

// ---- The main window's controls --------------------------------------------------------

bool Checked(const Program& p, int format)
{
    return SendMessageW(p.Item(IDC_FORMAT_FIRST + format), BM_GETCHECK, 0, 0) == BST_CHECKED;
}

std::vector<std::wstring> Entries(const Program& p)
{
    std::vector<std::wstring> entries;
    HWND list = p.Item(IDC_FILELIST);
    LRESULT count = SendMessageW(list, LB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < count; ++i) {
        wchar_t text[1024] = L"";
        SendMessageW(list, LB_GETTEXT, i, (LPARAM)text);
        entries.push_back(text);
    }
    return entries;
}

std::wstring EntriesText(const std::vector<std::wstring>& entries)
{
    std::wstring text;
    for (const std::wstring& e : entries) text += (text.empty() ? L"" : L" | ") + e;
    return L"[" + text + L"]";
}

bool CheckEntries(const Program& p, const std::vector<std::wstring>& expected, const std::wstring& what)
{
    std::vector<std::wstring> got;
    WaitFor([&] { return (got = Entries(p)) == expected; }, 3000);
    return Check(got == expected, what + L": the list holds " + EntriesText(expected) +
                                      (got == expected ? L"" : L" (it holds " + EntriesText(got) + L")"));
}

int SelectedCount(const Program& p) { return (int)SendMessageW(p.Item(IDC_FILELIST), LB_GETSELCOUNT, 0, 0); }

// The question or result dialog of the program, once it shows.
HWND WaitDialog(const Program& p, int milliseconds = 15000) { return WaitTop(p.pi.dwProcessId, L"#32770", milliseconds); }

// A dialog lies over the main window, as wide as its client part and
// inside its frame.
void CheckOverMain(const Program& p, HWND dialog, const std::wstring& what)
{
    RECT m = Rect(p.main), d = Rect(dialog);
    Check(d.left >= m.left && d.right <= m.right && d.top >= m.top && d.bottom <= m.bottom,
          what + L" lies over the main window " + RectText(m) + L" (it is at " + RectText(d) + L")");
}

// Starts a second instance with paths, as a "Send to" shortcut does: it hands
// them to the running window and ends without showing one.
void HandOver(const std::wstring& folder, const std::wstring& arguments)
{
    Program second;
    if (!Start(second, folder, arguments)) return;
    bool shown = false;
    bool ended = WaitFor([&] {
        if (FindTop(second.pi.dwProcessId, L"R.T.ProgQuorbel")) shown = true;
        return !Running(second);
    }, 15000);
    Check(ended && !shown, L"a second start with " + arguments + L" ends without a window of its own");
    Finish(second);
}

std::wstring Quoted(const std::wstring& path) { return L"\"" + path + L"\""; }

// Presses the execute button and waits until the job has ended.
void Execute(Program& p, bool right = false)
{
    Click(p.Item(IDC_EXECUTE), right);
    Idle(p.main);
}

// ---- Journey 1: the first start ----------------------------------------------------------

void FirstStart()
{
    std::wstring folder = Install(L"j1");
    std::wstring state = folder + L"Quorbel.QBQ";
    Program p;
    if (!StartShown(p, folder)) return Finish(p);
    CheckText(Text(p.main), L"  Quorbel", L"the caption");
    Check(Checked(p, 0) && !Checked(p, 1) && !Checked(p, 2), L"the format LZH is chosen");
    CheckText(Text(p.Item(IDC_ACTION)), L"圧 縮", L"the action button");
    CheckText(Text(p.Item(IDC_COUNTLABEL)), L"No List", L"the count label");
    CheckText(Text(p.Item(IDC_LISTLABEL)), L"圧縮されるファイル", L"the list label");
    CheckText(Text(p.Item(IDC_DESTLABEL)), L"圧縮先ファイル", L"the destination label");
    Check(!IsWindowEnabled(p.Item(IDC_EXECUTE)), L"the execute button is grey with an empty list");
    Shot(L"journey-1");

    // The user picks ZIP, drags the window elsewhere and closes it.
    Click(p.Item(IDC_FORMAT_FIRST + 1));
    Check(WaitFor([&] { return Checked(p, 1) && !Checked(p, 0); }), L"a click on ZIP chooses it");
    RECT before = Rect(p.main);
    DragCaption(p.main, 170, 110);
    RECT moved = Rect(p.main);
    Check(moved.left == before.left + 170 && moved.top == before.top + 110,
          L"dragging the caption moves the window from " + RectText(before) + L" to " + RectText(moved));
    Check(!Exists(state), L"no state file while the program runs");
    ClickCloseBox(p);
    Finish(p);

    std::string bytes = ReadAll(state);
    Check(bytes.size() >= kListsAt + 30 && bytes.compare(0, 16, std::string("R.T.ProgQuorbel\0", 16)) == 0,
          L"closing writes the state file " + state + L" (" + Num(bytes.size()) + L" bytes)");
    Check(I32(bytes, kSettingsAt) == moved.left && I32(bytes, kSettingsAt + 4) == moved.top,
          L"the state file holds the window's place " + Num(moved.left) + L", " + Num(moved.top) + L" (holds " +
              Num(I32(bytes, kSettingsAt)) + L", " + Num(I32(bytes, kSettingsAt + 4)) + L")");
    Check(I32(bytes, kModeAt) == 1, L"the state file holds the mode ZIP (1; holds " + Num(I32(bytes, kModeAt)) + L")");
    CheckText(TextAt(bytes, kWorkFolderAt), folder, L"the stored work folder");
    CheckText(TextAt(bytes, kOutputFolderAt), Desktop(), L"the stored output folder (a first start's: the desktop)");

    // The next start comes back at the same place with the same settings.
    Program again;
    if (!StartShown(again, folder)) return Finish(again);
    RECT r = Rect(again.main);
    Check(r.left == moved.left && r.top == moved.top && r.right == moved.right && r.bottom == moved.bottom,
          L"the next start shows the window at " + RectText(moved) + L" (at " + RectText(r) + L")");
    Check(Checked(again, 1) && !Checked(again, 0) && !Checked(again, 2), L"the next start has ZIP chosen");
    CheckText(Text(again.Item(IDC_COUNTLABEL)), L"No List", L"the count label after the restart");
    Shot(L"journey-1-restart");
    // This time the program is closed from the file menu with the keyboard.
    Check(MenuByKey(again.pi.dwProcessId, 'F') != nullptr, L"Alt+F opens the file menu");
    Tap('X');
    Check(WaitExit(again), L"X in the file menu ends the program");
    Finish(again);
    bytes = ReadAll(state);
    Check(I32(bytes, kSettingsAt) == moved.left && I32(bytes, kModeAt) == 1, L"the state file still holds the place and ZIP");
}

// ---- Journey 2: paths handed over, then the execute button -----------------------------

void HandOffAndExecute()
{
    std::wstring folder = Install(L"j2", { L"報告書.txt", L"data.bin" });
    // The program has no state file yet: its output folder is the desktop.
    const std::wstring lzh = Desktop() + L"報告書.lzh", zip = Desktop() + L"報告書.zip";
    RemoveTree(lzh);
    RemoveTree(zip);
    Program p;
    if (!StartShown(p, folder)) return Finish(p);
    std::wstring first = folder + L"in\\報告書.txt", second = folder + L"in\\data.bin";
    HandOver(folder, Quoted(first) + L" " + Quoted(second));
    CheckEntries(p, { first, second }, L"after the hand-off");
    CheckText(Text(p.Item(IDC_COUNTLABEL)), L"2 個", L"the count label");
    Check(IsWindowEnabled(p.Item(IDC_EXECUTE)), L"the execute button is enabled");

    Execute(p);
    Check(WaitFor([&] { return Exists(lzh); }), L"the execute button makes " + lzh);
    CheckText(Text(p.DestEdit()), lzh, L"the destination");

    Click(p.Item(IDC_FORMAT_FIRST + 1));
    Idle(p.main);
    Check(Checked(p, 1), L"a click on ZIP chooses it");
    CheckText(Text(p.DestEdit()), zip, L"the destination after the click on ZIP");
    Execute(p);
    Check(WaitFor([&] { return Exists(zip); }), L"the execute button makes " + zip);
    Shot(L"journey-2");
    ClickCloseBox(p);
    Finish(p);
}

// ---- Journey 3: one archive on the command line ---------------------------------------

void ArchiveOnCommandLine()
{
    std::wstring folder = Install(L"j3", { L"p-lzh.lzh", L"p-7z.7z" });
    std::wstring state = folder + L"Quorbel.QBQ";
    // A first plain start and close leave the state file that a user has.
    Program first;
    if (!StartShown(first, folder)) return Finish(first);
    ClickCloseBox(first);
    Finish(first);
    std::string stateBefore = ReadAll(state);
    Check(!stateBefore.empty(), L"the first start left a state file");

    for (const wchar_t* name : { L"p-lzh.lzh", L"p-7z.7z" }) {
        std::wstring archive = folder + L"in\\" + name;
        std::wstring out = Desktop() + std::wstring(name).substr(0, wcschr(name, L'.') - name) + L"\\";
        RemoveTree(out.substr(0, out.size() - 1));
        Program p;
        if (!Start(p, folder, Quoted(archive))) continue;
        bool shown = false;
        bool ended = WaitFor([&] {
            if (FindTop(p.pi.dwProcessId, L"R.T.ProgQuorbel") || FindTop(p.pi.dwProcessId, L"#32770")) shown = true;
            return !Running(p);
        }, 60000);
        Check(ended, std::wstring(L"a start with ") + name + L" ends by itself");
        Check(!shown, std::wstring(L"it shows no window while it extracts ") + name);
        Check(ended && ExitCode(p) == 0, L"it ends with exit code 0");
        Finish(p);
        for (const wchar_t* file : { L"a.txt", L"b.bin" })
            Check(SameFiles(out + file, Fixture(file)), out + file + L" equals the original");
        Check(ReadAll(state) == stateBefore, L"the state file is untouched");
    }
    Shot(L"journey-3");
}

// ---- Journey 4: an existing destination ---------------------------------------------------

// Presses execute on an existing destination and answers question 22 with
// the button `answer`; returns false when the question did not come.
bool AnswerExisting(Program& p, int answer, const std::wstring& destination, bool shot)
{
    Click(p.Item(IDC_EXECUTE));
    HWND dialog = WaitDialog(p);
    if (!Check(dialog != nullptr, L"the question about the existing destination comes")) return false;
    Idle(p.main);
    std::wstring message = Text(GetDlgItem(dialog, IDC_MESSAGE));
    Check(message.find(destination) != std::wstring::npos && message.find(L"既に存在します。") != std::wstring::npos,
          L"the question names " + destination + L" (it reads \"" + message + L"\")");
    CheckText(Text(GetDlgItem(dialog, IDC_ANSWER0)), L"ファイル内容を更新する。", L"the first answer");
    CheckText(Text(GetDlgItem(dialog, IDC_ANSWER1)), L"ファイルを上書きする。", L"the second answer");
    CheckText(Text(GetDlgItem(dialog, IDC_ANSWER2)), L"全てキャンセル", L"the third answer");
    CheckText(Text(dialog), L"  Quorbel", L"the question's caption");
    CheckOverMain(p, dialog, L"the question");
    if (shot) Shot(L"journey-4");
    Click(GetDlgItem(dialog, answer));
    Check(WaitFor([&] { return !IsWindow(dialog) || !IsWindowVisible(dialog); }), L"the answer closes the question");
    Idle(p.main);
    return true;
}

void ExistingDestination()
{
    std::wstring folder = Install(L"j4", { L"u1.txt", L"u2.txt", L"u3.txt" });
    const std::wstring archive = Desktop() + L"u1.lzh";  // a first start's output folder
    RemoveTree(archive);
    std::wstring in = folder + L"in\\";
    Program p;
    if (!StartShown(p, folder, Quoted(in + L"u1.txt") + L" " + Quoted(in + L"u2.txt"))) return Finish(p);
    CheckText(Text(p.DestEdit()), archive, L"the default destination");
    Execute(p);
    Check(WaitFor([&] { return Exists(archive); }), L"the first job makes " + archive);
    CopyFileW(archive.c_str(), (folder + L"first.lzh").c_str(), FALSE);

    // Another file in the list, then each answer of the question.
    Click(p.Item(IDM_CLEARLIST));
    CheckEntries(p, {}, L"after a click on the clear button");
    HandOver(folder, Quoted(in + L"u3.txt"));
    CheckEntries(p, { in + L"u3.txt" }, L"after the hand-off of u3.txt");

    if (AnswerExisting(p, IDC_ANSWER0, archive, true))
        CopyFileW(archive.c_str(), (folder + L"updated.lzh").c_str(), FALSE);
    if (AnswerExisting(p, IDC_ANSWER1, archive, false))
        CopyFileW(archive.c_str(), (folder + L"overwritten.lzh").c_str(), FALSE);
    std::string before = ReadAll(archive);
    if (AnswerExisting(p, IDC_ANSWER2, archive, false))
        Check(ReadAll(archive) == before && !before.empty(), L"the cancel leaves the archive as it was");
    ClickCloseBox(p);
    Finish(p);
}

// ---- Journey 5: the right button on the execute button ------------------------------------

void ResultDialog()
{
    std::wstring folder = Install(L"j5", { L"r1.txt", L"r2.txt" });
    const std::wstring archive = Desktop() + L"r1.lzh";  // a first start's output folder
    RemoveTree(archive);
    HANDLE old = CreateFileW(archive.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD written = 0;
    WriteFile(old, "not an archive", 14, &written, nullptr);
    CloseHandle(old);
    std::wstring in = folder + L"in\\";
    Program p;
    if (!StartShown(p, folder, Quoted(in + L"r1.txt") + L" " + Quoted(in + L"r2.txt"))) return Finish(p);

    Click(p.Item(IDC_EXECUTE), true);
    HWND dialog = WaitDialog(p, 30000);
    if (Check(dialog != nullptr && GetDlgItem(dialog, IDC_RESULT_TEXT) != nullptr,
              L"a right click on execute replaces the old file without a question and shows the result")) {
        std::wstring shown = Text(GetDlgItem(dialog, IDC_RESULT_TEXT));
        Check(shown.find(L"r1.txt") != std::wstring::npos && shown.find(L"r2.txt") != std::wstring::npos,
              L"the result names both files (it reads \"" + shown + L"\")");
        // The user's UI language is Japanese: so is the library's summary.
        Check(shown.find(L"2 ファイル、") != std::wstring::npos && shown.find(L" バイト -> ") != std::wstring::npos,
              L"the result's summary is Japanese (it reads \"" + shown + L"\")");
        CheckText(Text(GetDlgItem(dialog, IDC_RESULT_COPY)), L"結果をコピー", L"the copy button");
        CheckText(Text(GetDlgItem(dialog, IDC_RESULT_OK)), L"O K", L"the OK button");
        CheckOverMain(p, dialog, L"the result dialog");
        Shot(L"journey-5");
        PutOnClipboard(L"something else");
        Click(GetDlgItem(dialog, IDC_RESULT_COPY));
        Check(WaitFor([&] { return !IsWindow(dialog) || !IsWindowVisible(dialog); }), L"the copy button closes the dialog");
        Idle(p.main);
        std::wstring copied = ClipboardText();
        size_t start = copied.find_first_not_of(L"\r\n");
        copied = start == std::wstring::npos ? L"" : copied.substr(start);
        Check(copied == shown, L"the clipboard holds the result as shown (it holds \"" + copied + L"\")");
    }
    std::string bytes = ReadAll(archive);
    Check(bytes.size() > 22 && bytes.compare(2, 3, "-lh") == 0, L"the old file was replaced by an LZH archive");
    ClickCloseBox(p);
    Finish(p);
}

// ---- Journey 6: menus with the keyboard and the mouse ---------------------------------------

// The settings menu's items, top to bottom, without its separators: the
// options and the output folder, Explorer's verbs, 「パスワードを付ける」.
const int kSettingsRows = 14;
const int kNewestOnTopRow = 8;     // "最新の項目を上に(&I)"
const size_t kNewestOnTop = 6;     // its option index

void CheckSettingsMenu(Program& p, const std::wstring& when, const wchar_t* shot)
{
    HWND popup = ClickMenuBar(p, 2);
    if (!Check(popup != nullptr, L"a click on the settings menu opens it " + when)) return;
    std::vector<Span> rows = MenuRows(popup);
    bool right = (int)rows.size() == kSettingsRows;
    for (int i = 0; i < (int)rows.size(); ++i) right = right && rows[i].marked == (i == kNewestOnTopRow);
    Check(right, L"only \"最新の項目を上に(&I)\" is checked " + when + L" (rows, checked in brackets: " +
                     RowsText(rows) + L")");
    if (shot) Shot(shot);
    // Esc closes the menu; the second leaves the menu bar.
    Tap(VK_ESCAPE);
    Check(WaitFor([&] { return !FindTop(p.pi.dwProcessId, L"#32768"); }), L"Esc closes the menu");
    Tap(VK_ESCAPE);
}

void Menus()
{
    std::wstring folder = Install(L"j6", { L"m1.txt", L"m2.txt" });
    std::wstring state = folder + L"Quorbel.QBQ";
    Program p;
    if (!StartShown(p, folder)) return Finish(p);
    // The keyboard: Alt+S opens the settings menu, I toggles its option.
    HWND popup = MenuByKey(p.pi.dwProcessId, 'S');
    if (Check(popup != nullptr, L"Alt+S opens the settings menu")) {
        std::vector<Span> rows = MenuRows(popup);
        bool none = (int)rows.size() == kSettingsRows;
        for (const Span& row : rows) none = none && !row.marked;
        Check(none, L"no option is checked at the first start (" + RowsText(rows) + L")");
        Tap('I');
        Check(WaitFor([&] { return !FindTop(p.pi.dwProcessId, L"#32768"); }), L"I chooses an item and closes the menu");
        Idle(p.main);
    }
    CheckSettingsMenu(p, L"after the toggle", L"journey-6");
    ClickCloseBox(p);
    Finish(p);
    std::string bytes = ReadAll(state);
    Check(I32(bytes, kOptionsAt + 4 * kNewestOnTop) == 1, L"the state file holds the option");

    if (!StartShown(p, folder)) return Finish(p);
    CheckSettingsMenu(p, L"after a restart", nullptr);

    // A work file saved through the save dialog, chosen with the mouse.
    std::wstring in = folder + L"in\\";
    std::vector<std::wstring> entries = { in + L"m1.txt", in + L"m2.txt" };
    HandOver(folder, Quoted(entries[0]) + L" " + Quoted(entries[1]));
    CheckEntries(p, entries, L"after the hand-off");
    popup = ClickMenuBar(p, 0);
    if (Check(popup != nullptr, L"a click on the file menu opens it") && ClickMenuRow(popup, 2, 6)) {
        HWND dialog = WaitDialog(p);
        if (Check(dialog != nullptr, L"\"作業ファイルを保存(&A)\" opens the save dialog")) {
            Idle(p.main);
            Sleep(300);
            CheckText(Text(dialog), L" ワーク を保存", L"the save dialog's title");
            Shot(L"journey-6-save");
            // The name box holds the current work name, selected: type over it.
            Key(VK_END, true);
            Key(VK_END, false);
            Key(VK_SHIFT, true);
            Tap(VK_HOME);
            Key(VK_SHIFT, false);
            Type(L"仕事");
            Tap(VK_RETURN);
            Check(WaitFor([&] { return !IsWindow(dialog) || !IsWindowVisible(dialog); }), L"Enter saves and closes the dialog");
            Idle(p.main);
        }
    }
    std::wstring work = folder + L"仕事.QBQ";
    Check(Exists(work), L"the work file " + work + L" is written");
    CheckText(Text(p.main), L"  Quorbel  仕事", L"the caption after the save");

    Click(p.Item(IDM_CLEARLIST));
    CheckEntries(p, {}, L"after a click on the clear button");
    popup = ClickMenuBar(p, 0);
    if (Check(popup != nullptr, L"the file menu opens again") && ClickMenuRow(popup, 1, 6, false)) {
        // Pointing at " ワークリスト QB&Q " opens the work-list submenu.
        HWND sub = nullptr;
        WaitFor([&] {
            for (HWND w : VisibleWindows(p.pi.dwProcessId, L"#32768")) if (w != popup) sub = w;
            return sub != nullptr;
        });
        if (Check(sub != nullptr, L"pointing at the work list opens its submenu")) {
            Sleep(200);
            std::vector<Span> rows = MenuRows(sub);
            // The work folder holds Quorbel.QBQ (the state file) and 仕事.QBQ,
            // the current work file, which carries the mark.
            int markedRow = -1;
            for (int i = 0; i < (int)rows.size(); ++i) if (rows[i].marked) markedRow = markedRow < 0 ? i : -2;
            Check(rows.size() == 2 && markedRow >= 0,
                  L"the work list shows two work files, the current one marked (" + RowsText(rows) + L")");
            Shot(L"journey-6-worklist");
            if (markedRow >= 0) {
                RECT r = Rect(sub);
                MouseTo((r.left + r.right) / 2, (rows[markedRow].from + rows[markedRow].to) / 2);
                ClickAt((r.left + r.right) / 2, (rows[markedRow].from + rows[markedRow].to) / 2);
                Idle(p.main);
                CheckEntries(p, entries, L"after opening 仕事 from the work list");
            }
        }
    }
    Tap(VK_ESCAPE);
    Tap(VK_ESCAPE);
    ClickCloseBox(p);
    Finish(p);
}

// ---- Journey 7: the list ----------------------------------------------------------------

void ListEditing()
{
    std::wstring folder = Install(L"j7", { L"k1.txt", L"k2.txt", L"k3.txt" });
    const std::wstring archive = Desktop() + L"k1.lzh";  // a first start's output folder
    RemoveTree(archive);
    std::wstring in = folder + L"in\\";
    std::vector<std::wstring> pasted = { in + L"k3.txt", in + L"k9.txt", in + L"k1.txt", in + L"k2.txt" };
    Program p;
    if (!StartShown(p, folder)) return Finish(p);
    PutOnClipboard(pasted[0] + L"\r\n" + pasted[1] + L"\r\n" + pasted[2] + L"\r\n" + pasted[3] + L"\r\n");

    HWND list = p.Item(IDC_FILELIST);
    Click(list);
    auto count = [&] { return (int)SendMessageW(list, LB_GETCOUNT, 0, 0); };
    Check(ChordUntil(VK_CONTROL, 'V', [&] { return count() == 4; }), L"Ctrl+V in the list pastes four paths");
    CheckEntries(p, pasted, L"after Ctrl+V");
    CheckText(Text(p.Item(IDC_COUNTLABEL)), L"4 個", L"the count label");
    Check(ChordUntil(VK_CONTROL, 'A', [&] { return SelectedCount(p) == 4; }), L"Ctrl+A selects every entry");
    Tap(VK_DELETE);
    Check(WaitFor([&] { return count() == 0; }), L"Delete removes the selected entries");
    CheckText(Text(p.Item(IDC_COUNTLABEL)), L"No List", L"the count label");
    Check(ChordUntil(VK_CONTROL, 'V', [&] { return count() == 4; }), L"Ctrl+V pastes the paths again");

    // The sort, from the edit menu with the keyboard.
    Check(MenuByKey(p.pi.dwProcessId, 'E') != nullptr, L"Alt+E opens the edit menu");
    Tap('S');
    Idle(p.main);
    CheckEntries(p, { in + L"k1.txt", in + L"k2.txt", in + L"k3.txt", in + L"k9.txt" }, L"after the sort");

    // Execute: the missing k9.txt is offered for removal.
    Click(p.Item(IDC_EXECUTE));
    HWND dialog = WaitDialog(p);
    if (Check(dialog != nullptr, L"execute with a missing entry asks question 14")) {
        Idle(p.main);
        std::wstring message = Text(GetDlgItem(dialog, IDC_MESSAGE));
        Check(message.find(L"選択されている 1 個 のリストは") != std::wstring::npos,
              L"the question counts one missing entry (it reads \"" + message + L"\")");
        CheckText(Text(GetDlgItem(dialog, IDC_ANSWER0)), L"リストから削除して続ける", L"the first answer");
        Check(!IsWindowVisible(GetDlgItem(dialog, IDC_ANSWER1)), L"the middle button is hidden");
        Check(SendMessageW(list, LB_GETSEL, 3, 0) > 0 && SelectedCount(p) == 1, L"the missing entry is selected");
        CheckOverMain(p, dialog, L"the question");
        Shot(L"journey-7");
        Click(GetDlgItem(dialog, IDC_ANSWER0));
        Idle(p.main);
        CheckEntries(p, { in + L"k1.txt", in + L"k2.txt", in + L"k3.txt" }, L"after the removal");
        Check(WaitFor([&] { return Exists(archive); }), L"the job goes on and makes " + archive);
    }
    ClickCloseBox(p);
    Finish(p);
}

// ---- Journey 8: the windows as they look -------------------------------------------------

// The list tip, the open history combo, the about box, the source-file dialog
// and the folder browser, each checked and kept as a screenshot (the other
// journeys keep the main window, the questions, the result dialog, the save
// dialog and the menus).
void Looks()
{
    std::wstring folder = Install(L"j8", { L"a.txt", L"b.bin" });
    std::wstring in = folder + L"in\\";
    Program p;
    if (!StartShown(p, folder, Quoted(in + L"a.txt") + L" " + Quoted(in + L"b.bin"))) return Finish(p);
    const DWORD pid = p.pi.dwProcessId;
    // Moved away from the corner, as a user places it.
    SetWindowPos(p.main, nullptr, 40, 30, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    Idle(p.main);

    // The tip of the first entry, with the option リスト チップ on.
    const UINT listTipsCommand = IDM_OPTION_FIRST + 10;  // "リスト チップ (&P)"
    PostMessageW(p.main, WM_COMMAND, listTipsCommand, 0);
    Idle(p.main);
    HWND list = p.Item(IDC_FILELIST);
    RECT item = {};
    SendMessageW(list, LB_GETITEMRECT, 0, (LPARAM)&item);
    MapWindowPoints(list, nullptr, (POINT*)&item, 2);
    HWND tip = nullptr;
    for (int attempt = 0; attempt < 3 && !tip; ++attempt) {
        MouseTo(item.left + 30 + attempt, (item.top + item.bottom) / 2);
        MouseTo(item.left + 34 + attempt, (item.top + item.bottom) / 2);
        WaitFor([&] { return (tip = FindTop(pid, L"tooltips_class32")) != nullptr; }, 3000);
    }
    if (Check(tip != nullptr, L"the list tip shows over the first entry")) Shot(L"journey-8-tip");
    MouseTo(Rect(p.main).left + 60, Rect(p.main).top + 8);

    // The destination history, dropped down with the mouse.
    HWND combo = p.Item(IDC_DESTCOMBO);
    for (const wchar_t* entry : { L"C:\\出力\\報告書.lzh", L"C:\\出力\\" })
        SendMessageW(combo, CB_ADDSTRING, 0, (LPARAM)entry);
    RECT c = Rect(combo);
    ClickAt(c.right - 6, (c.top + c.bottom) / 2);
    if (Check(WaitFor([&] { return SendMessageW(combo, CB_GETDROPPEDSTATE, 0, 0) != 0; }),
              L"a click on the arrow drops the destination history down"))
        Shot(L"journey-8-combo");
    Tap(VK_ESCAPE);
    Idle(p.main);

    // The about box.
    Check(MenuByKey(pid, 'H') != nullptr, L"Alt+H opens the help menu");
    Tap('A');
    HWND about = WaitDialog(p);
    if (Check(about != nullptr, L"\"バージョン (&A)\" opens the about box")) {
        Idle(p.main);
        std::wstring text = Text(GetDlgItem(about, IDC_MESSAGE));
        Check(text.find(L"@") == std::wstring::npos, L"the about box names no address (\"" + text + L"\")");
        Shot(L"journey-8-about");
        Click(GetDlgItem(about, IDC_ANSWER0));
        Check(WaitFor([&] { return !IsWindow(about) || !IsWindowVisible(about); }), L"O K closes the about box");
    }

    // The source-file dialog and the folder browser, closed without a choice.
    struct Opened {
        const wchar_t* what;
        const wchar_t* shot;
    };
    const Opened opened[] = { { L"ファイル選択 opens the source-file dialog", L"journey-8-files" },
                              { L"解凍基準フォルダー opens the folder browser", L"journey-8-folder" } };
    for (int k = 0; k < 2; ++k) {
        if (k == 0) {
            Click(p.Item(IDC_SELECTFILES));
        } else {
            Check(MenuByKey(pid, 'S') != nullptr, L"Alt+S opens the settings menu");
            Tap('F');
        }
        HWND dialog = WaitDialog(p);
        if (!Check(dialog != nullptr, opened[k].what)) continue;
        Sleep(600);
        RECT d = Rect(dialog);
        Check(d.top >= 0 && d.bottom <= GetSystemMetrics(SM_CYSCREEN), L"it lies on the screen " + RectText(d));
        Shot(opened[k].shot);
        PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
        Check(WaitFor([&] { return !IsWindow(dialog) || !IsWindowVisible(dialog); }), L"Cancel closes it");
        Idle(p.main);
    }
    ClickCloseBox(p);
    Finish(p);
}

// ---- Layout at one DPI ---------------------------------------------------------------

struct Children {
    HWND parent;
    std::vector<HWND> found;
};

BOOL CALLBACK CollectChild(HWND child, LPARAM data)
{
    Children* c = (Children*)data;
    if (GetParent(child) == c->parent && IsWindowVisible(child)) c->found.push_back(child);
    return TRUE;
}

// A window whole inside the work area, and each visible control of it
// whole inside its client area.
void CheckWhole(HWND window, const std::wstring& what)
{
    RECT work = {};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    RECT w = Rect(window);
    Check(w.left >= work.left && w.top >= work.top && w.right <= work.right && w.bottom <= work.bottom,
          what + L" lies inside the work area " + RectText(work) + L" (it is at " + RectText(w) + L")");
    RECT client = {};
    GetClientRect(window, &client);
    MapWindowPoints(window, nullptr, (POINT*)&client, 2);
    Children c = { window, {} };
    EnumChildWindows(window, CollectChild, (LPARAM)&c);
    int outside = 0;
    std::wstring which;
    for (HWND child : c.found) {
        RECT r = Rect(child);
        if (r.left < client.left || r.top < client.top || r.right > client.right || r.bottom > client.bottom) {
            ++outside;
            which += L" " + Num(GetDlgCtrlID(child)) + RectText(r);
        }
    }
    Check(outside == 0, what + L": its " + Num((long)c.found.size()) + L" controls lie inside its client area " +
                            RectText(client) + (outside ? L" (outside:" + which + L")" : L""));
}

// The main window, a question and the result dialog of a job with a long
// output, at the DPI the prefix was set to: whole, inside the work area,
// with screenshots named after the DPI.
void Layout(const std::wstring& dpi)
{
    static const wchar_t* const kNames[] = { L"long-01.txt", L"long-02.txt", L"long-03.txt", L"long-04.txt",
                                             L"long-05.txt", L"long-06.txt", L"long-07.txt", L"long-08.txt",
                                             L"long-09.txt", L"long-10.txt", L"long-11.txt", L"long-12.txt" };
    std::wstring arguments;
    std::wstring folder = Install((L"jd" + dpi).c_str(), std::vector<const wchar_t*>(kNames, kNames + 12));
    for (const wchar_t* name : kNames) arguments += Quoted(folder + L"in\\" + name) + L" ";
    RemoveTree(Desktop() + L"long-01.lzh");
    Program p;
    if (!StartShown(p, folder, arguments)) return Finish(p);
    Idle(p.main);
    CheckWhole(p.main, L"the main window at " + dpi + L" DPI");
    Shot(L"dpi-" + dpi + L"-main");

    PostMessageW(p.main, WM_COMMAND, IDM_ABOUT, 0);
    HWND about = WaitDialog(p);
    if (Check(about != nullptr, L"the about box opens")) {
        Idle(p.main);
        CheckWhole(about, L"the about box at " + dpi + L" DPI");
        Shot(L"dpi-" + dpi + L"-about");
        PostMessageW(about, WM_COMMAND, IDC_ANSWER0, 0);
        Check(WaitFor([&] { return !IsWindow(about) || !IsWindowVisible(about); }), L"O K closes the about box");
    }

    // A right click on execute shows the result: twelve lines of output.
    Click(p.Item(IDC_EXECUTE), true);
    HWND result = WaitDialog(p, 30000);
    if (Check(result != nullptr && GetDlgItem(result, IDC_RESULT_TEXT) != nullptr, L"the result dialog opens")) {
        Idle(p.main);
        CheckWhole(result, L"the result dialog at " + dpi + L" DPI");
        RECT ok = Rect(GetDlgItem(result, IDC_RESULT_OK)), copy = Rect(GetDlgItem(result, IDC_RESULT_COPY));
        Check(copy.right < ok.left, L"its two buttons do not touch " + RectText(copy) + L" " + RectText(ok));
        Shot(L"dpi-" + dpi + L"-result");
        PostMessageW(result, WM_COMMAND, IDC_RESULT_OK, 0);
        Check(WaitFor([&] { return !IsWindow(result) || !IsWindowVisible(result); }), L"O K closes the result");
    }
    ClickCloseBox(p);
    Finish(p);
}

// ---- The help command -----------------------------------------------------------------

// The help viewer comes for the program in `journey`'s folder; with f1, F1
// then shows the window's page in HTML Help inside the program.
void HelpOpensIn(const wchar_t* journey, bool f1)
{
    Say(std::wstring(L"help from the folder ") + journey);
    std::wstring folder = Install(journey);
    Program p;
    if (!StartShown(p, folder)) return Finish(p);
    Check(MenuByKey(p.pi.dwProcessId, 'H') != nullptr, L"Alt+H opens the help menu");
    Tap('U');
    HWND help = WaitTop(0, L"HH Parent", 20000);
    if (Check(help != nullptr, L"\"  使い方 (&U)\" opens the help viewer")) {
        Sleep(1000);
        std::wstring title = Text(help);
        Check(title.find(L"Quorbel") != std::wstring::npos, L"the help viewer's title names Quorbel (\"" + title + L"\")");
        Shot(L"help-opens");
        DWORD pid = 0;
        GetWindowThreadProcessId(help, &pid);
        HANDLE viewer = OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE, FALSE, pid);
        PostMessageW(help, WM_CLOSE, 0, 0);
        if (viewer) {
            if (!Check(WaitForSingleObject(viewer, 10000) == WAIT_OBJECT_0, L"the help viewer closes"))
                TerminateProcess(viewer, 1);
            CloseHandle(viewer);
        }
    }
    Check(IsWindow(p.main) && Running(p), L"the program runs on beside the help");
    if (f1) {
        SetForegroundWindow(p.main);
        Idle(p.main);
        Tap(VK_F1);
        HWND page = WaitTop(p.pi.dwProcessId, L"HH Parent", 20000);
        if (Check(page != nullptr, L"F1 opens HTML Help in the program")) {
            std::wstring title = Text(page);
            Check(title.find(L"Quorbel") != std::wstring::npos, L"its title names Quorbel (\"" + title + L"\")");
            PostMessageW(page, WM_CLOSE, 0, 0);
            Check(WaitFor([&] { return !IsWindow(page); }), L"HTML Help closes");
        }
    }
    ClickCloseBox(p);
    Finish(p);
}

// From a plain folder, and from one whose name CP932 lacks (the help file is
// found by the program's real path).
void HelpOpens()
{
    HelpOpensIn(L"help", false);
    HelpOpensIn(L"help-Séance-자동", true);
}

// ---- The package, unpacked into a fresh prefix ------------------------------------------


void Package(const std::wstring& folder, const std::wstring& version)
{
    std::wstring a = Fixture(L"a.txt"), b = Fixture(L"b.bin");
    // No state file yet: the default destination is on the desktop.
    const std::wstring archive = Desktop() + L"a.lzh";
    RemoveTree(archive);
    Program p;
    if (!StartShown(p, folder, Quoted(a) + L" " + Quoted(b))) return Finish(p);
    CheckText(Text(p.DestEdit()), archive, L"the default destination");
    Execute(p);
    Check(WaitFor([&] { return Exists(archive); }), L"the packaged program makes " + archive);

    // The about box shows the package's version.
    Check(MenuByKey(p.pi.dwProcessId, 'H') != nullptr, L"Alt+H opens the help menu");
    Tap('A');
    HWND about = WaitDialog(p);
    if (Check(about != nullptr, L"\"バージョン (&A)\" opens the about box")) {
        Idle(p.main);
        std::wstring title = Text(about);
        Check(title.find(L"Quorbel") == 2 && title.find(version) != std::wstring::npos,
              L"the about box's title shows the version " + version + L" (\"" + title + L"\")");
        CheckOverMain(p, about, L"the about box");
        Shot(L"package-about");
        Click(GetDlgItem(about, IDC_ANSWER0));
        Check(WaitFor([&] { return !IsWindow(about) || !IsWindowVisible(about); }), L"O K closes the about box");
    }
    ClickCloseBox(p);
    Finish(p);

    // A start with a 7z archive made by another tool: the window opens in
    // extract mode (no state file yet), and execute extracts it.
    std::wstring pack = Fixture(L"pack.7z");
    const std::wstring out = Desktop() + L"pack\\";
    RemoveTree(Desktop() + L"pack");
    if (!StartShown(p, folder, Quoted(pack))) return Finish(p);
    CheckText(Text(p.Item(IDC_ACTION)), L"解 凍", L"the action button");
    Check(Checked(p, 2), L"the format 7z is chosen");
    CheckText(Text(p.DestEdit()), Desktop() + L"pack", L"the default destination");
    // The output folder does not exist yet: question 18 offers to make it.
    Click(p.Item(IDC_EXECUTE));
    HWND ask = WaitDialog(p);
    if (Check(ask != nullptr, L"execute asks whether to make the missing folder " + out)) {
        Idle(p.main);
        std::wstring message = Text(GetDlgItem(ask, IDC_MESSAGE));
        Check(message.find(Desktop() + L"pack") == 0 && message.find(L"新規作成しますか") != std::wstring::npos,
              L"the question names the folder (it reads \"" + message + L"\")");
        CheckText(Text(GetDlgItem(ask, IDC_ANSWER0)), L"新規作成して続ける", L"the first answer");
        Shot(L"package-folder");
        Click(GetDlgItem(ask, IDC_ANSWER0));
        Idle(p.main);
    }
    for (const wchar_t* name : { L"a.txt", L"b.bin" })
        Check(WaitFor([&] { return SameFiles(out + name, Fixture(name)); }), out + name + L" equals the original");
    Shot(L"package-extract");
    ClickCloseBox(p);
    Finish(p);
}

}  // namespace

int main()
{
    int count = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &count);
    if (count < 4) {
        Say(L"usage: driver.exe <journey> <program folder> <work folder> [extra...]");
        return 2;
    }
    std::wstring journey = argv[1];
    programFolder = argv[2];
    workRoot = argv[3];
    if (programFolder.back() != L'\\') programFolder += L'\\';
    if (workRoot.back() != L'\\') workRoot += L'\\';
    MakeFolder(workRoot.substr(0, workRoot.size() - 1));

    Say(L"journey " + journey);
    if (journey == L"1") FirstStart();
    else if (journey == L"2") HandOffAndExecute();
    else if (journey == L"3") ArchiveOnCommandLine();
    else if (journey == L"4") ExistingDestination();
    else if (journey == L"5") ResultDialog();
    else if (journey == L"6") Menus();
    else if (journey == L"7") ListEditing();
    else if (journey == L"8") Looks();
    else if (journey == L"help") HelpOpens();
    else if (journey == L"dpi" && count >= 5) Layout(argv[4]);
    else if (journey == L"package" && count >= 5) Package(programFolder, argv[4]);
    else {
        Say(L"unknown journey " + journey);
        return 2;
    }
    return failures ? 1 : 0;
}
