// Test helpers: the main window in the test process, dialog answers, scratch
// files, drops, real input and the recording archiver libraries.
#include "tests/support/testsupport.h"
#include "app/startup.h"
#include "job/archivers.h"
#include "lists/filelist.h"
#include "ui/mainwindow.h"
#include <objbase.h>
#include <shellapi.h>
#include <shlobj.h>
#include <deque>
#include <string.h>

// ---- The main window --------------------------------------------------------

static char testCommandLine[kPathSize];

// Puts the program's global state where a normal start would have left it, then creates the main
// window in the test process. ResetAppState comes first because the steps after it write into the
// same app structure. The folders and the split command line are in place before CreateMainWindow
// runs.
void CreateTestMainWindow(unsigned archiverMask)
{
    ResetAppState();
    app.hInstance = GetModuleHandleA(nullptr);
    // app.commandLine keeps a pointer to this buffer after the function returns, so the buffer is
    // static rather than local.
    strcpy(testCommandLine, "\"C:\\qbprog\\Quorbel.exe\"");
    app.commandLine = testCommandLine;
    SplitCommandLine(app.commandLine, &app.programPath, &app.programExt, &app.argText);
    app.argLength = 0;
    app.archiverMask = archiverMask;
    strcpy(app.settings.workFolder, "C:\\qbwork\\");
    strcpy(app.settings.outputFolder, "C:\\");
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    app.fontUnit = CreateMainWindow();
    // DestroyMainWindow sets this flag again, so whatever a test stores here in between does not
    // count when the window goes.
    app.stateSaveSuppressed = 1;
    // A second start of Quorbel.exe in another test looks for the exact title
    // "  Quorbel": the test's own window must not take its paths.
    if (app.mainWindow) SetWindowTextA(app.mainWindow, "  Quorbel (test)");
}

// A failed ASSERT_TRUE returns from SetUp, so RefreshList is not run without a window. TearDown
// still runs then, and DestroyMainWindow copes with a null handle.
void MainWindowTest::SetUp()
{
    CreateTestMainWindow(7);
    ASSERT_TRUE(app.mainWindow != nullptr);
    RefreshList();
}

// A test may call this itself before TearDown does: the IsWindow check turns the second call into
// a mere clean-up of the queue.
void MainWindowTest::DestroyMainWindow()
{
    if (app.mainWindow && IsWindow(app.mainWindow)) {
        app.stateSaveSuppressed = 1;
        app.ctrlHeld = 0;
        DestroyWindow(app.mainWindow);
    }
    // A WM_QUIT left in the thread's queue would end the first message loop of the next test, so
    // it is taken out here.
    MSG msg;
    while (PeekMessageA(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {}
}

// The answers are dropped before the window is destroyed, so a dialog that comes up during the
// destruction cannot use one up. What was left is kept in a variable and reported after the
// clean-up.
void MainWindowTest::TearDown()
{
    int left = ForgetDialogAnswers();
    DestroyMainWindow();
    EXPECT_EQ(0, left) << "dialog answers were prepared but no dialog came";
}

// Reads the list box itself, not the program's own count. LB_GETTEXTLEN gives -1 on error, which
// becomes an empty entry, and it may report more bytes than the text has, so the text is taken up
// to its zero.
std::vector<std::string> MainWindowTest::ListEntries()
{
    std::vector<std::string> entries;
    int n = (int)SendMessageA(app.fileList, LB_GETCOUNT, 0, 0);
    for (int i = 0; i < n; ++i) {
        int length = (int)SendMessageA(app.fileList, LB_GETTEXTLEN, i, 0);
        std::string text(length > 0 ? length : 0, '\0');
        if (length > 0) {
            std::vector<char> buffer(length + 1);
            SendMessageA(app.fileList, LB_GETTEXT, i, (LPARAM)buffer.data());
            text.assign(buffer.data());
        }
        entries.push_back(text);
    }
    return entries;
}

// Fills the list box directly, past the program's own way of adding paths, so app.listCount has to
// be brought into step by hand.
void MainWindowTest::SetListEntries(const std::vector<std::string>& entries)
{
    SendMessageA(app.fileList, LB_RESETCONTENT, 0, 0);
    for (const std::string& e : entries) SendMessageA(app.fileList, LB_ADDSTRING, 0, (LPARAM)e.c_str());
    app.listCount = (int)entries.size();
}

// LB_GETSEL answers above zero for a selected entry, 0 for an unselected one and -1 on error; the
// comparison with zero keeps errors out of the result.
std::vector<int> MainWindowTest::SelectedIndexes()
{
    std::vector<int> result;
    int n = (int)SendMessageA(app.fileList, LB_GETCOUNT, 0, 0);
    for (int i = 0; i < n; ++i)
        if (SendMessageA(app.fileList, LB_GETSEL, i, 0) > 0) result.push_back(i);
    return result;
}

// Handles the thread's messages for the given time, with at least one pass over the queue even for
// 0 milliseconds.
void MainWindowTest::Pump(int milliseconds)
{
    DWORD end = GetTickCount() + milliseconds;
    for (;;) {
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            // PeekMessageA has already removed the message, so skipping it discards the quit
            // request and the pumping goes on for its full time.
            if (msg.message == WM_QUIT) continue;
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
        // The signed difference survives the wrap of the tick count. Started at 0xFFFFFFF0 for 21
        // ms, end is 5; at 0xFFFFFFF8 the difference is -13, so the loop goes on, where a plain
        // comparison would stop it at once.
        if ((int)(GetTickCount() - end) >= 0) break;
        Sleep(5);
    }
}

// ---- Modal dialogs ------------------------------------------------------------

namespace {
// One prepared reply to one dialog. A set act replaces the button press, and buttonId and right
// are then not looked at. The targets of seen and data belong to the caller and must live until
// the dialog has come or the answers are forgotten.
struct Answer {
    int buttonId;
    bool right;
    DialogSeen* seen;
    void (*act)(HWND, void*);
    void* data;
};
// Used first in, first out: each dialog that comes up takes the front entry, so a test queues its
// answers in the order its dialogs will appear.
std::deque<Answer> answers;
// Installed by the first Queue call and kept from then on; while no answer waits, CbtProc just
// passes the events along.
HHOOK cbtHook;
// A dialog can be activated more than once, for instance after another window was in front.
// Remembering the last one keeps it from taking the answer meant for the next dialog.
HWND lastAnswered;
int answeredCount;

std::string WindowText(HWND window)
{
    char buffer[4096];
    buffer[0] = 0;
    if (window) GetWindowTextA(window, buffer, sizeof buffer);
    return buffer;
}

// Copies what the dialog shows into the caller's structure before anything is pressed. Control 112
// tells two layouts apart: where it exists it holds the message and the buttons are 2 and 3;
// otherwise the message is in 120 and the buttons are 121 to 123.
void Record(HWND dialog, DialogSeen* seen)
{
    if (!seen) return;
    seen->shown = true;
    seen->title = WindowText(dialog);
    HWND edit = GetDlgItem(dialog, 112);
    seen->message = WindowText(edit ? edit : GetDlgItem(dialog, 120));
    HWND message = edit ? edit : GetDlgItem(dialog, 120);
    wchar_t wide[4096];
    wide[0] = 0;
    if (message) GetWindowTextW(message, wide, 4096);
    // Read a second time as UTF-16, because characters outside the ANSI code page are already lost
    // in seen->message.
    seen->messageUtf8 = Utf8Of(wide);
    seen->unicode = IsWindowUnicode(dialog) != FALSE;
    static const int questionIds[3] = { 121, 122, 123 };
    // The 0 stands for no third button; it is recorded as an empty text that is not visible.
    static const int resultIds[3] = { 2, 3, 0 };
    const int* ids = edit ? resultIds : questionIds;
    for (int k = 0; k < 3; ++k) {
        HWND button = ids[k] ? GetDlgItem(dialog, ids[k]) : nullptr;
        seen->buttonText[k] = WindowText(button);
        // The style bit is tested because IsWindowVisible is also false for a child whose parent
        // is still hidden, as a dialog can be while it is being activated.
        seen->buttonVisible[k] = button && (GetWindowLongA(button, GWL_STYLE) & WS_VISIBLE);
    }
    GetWindowRect(dialog, &seen->rect);
    seen->heading = WindowText(GetDlgItem(dialog, 116));
    HWND icon = GetDlgItem(dialog, 115);
    seen->warningIcon = icon && SendMessageA(icon, STM_GETICON, 0, 0) != 0;
}

// Runs when a window of this thread is about to be activated and gives the front answer to a
// dialog. The presses are posted, not sent: they wait in the queue until the dialog's own modal
// loop fetches them, so the dialog does not end from inside the hook.
LRESULT CALLBACK CbtProc(int code, WPARAM wParam, LPARAM lParam)
{
    if (code == HCBT_ACTIVATE && !answers.empty()) {
        HWND window = (HWND)wParam;
        char className[32] = "";
        GetClassNameA(window, className, sizeof className);
        // This is the window class of standard dialogs. Other windows, such as the main window,
        // become active without using up an answer.
        if (strcmp(className, "#32770") == 0 && window != lastAnswered) {
            lastAnswered = window;
            // Copied out and removed before act runs, since popping destroys the element and act
            // may itself queue further answers.
            Answer answer = answers.front();
            answers.pop_front();
            ++answeredCount;
            Record(window, answer.seen);
            if (answer.act) {
                answer.act(window, answer.data);
            } else if (answer.buttonId == IDCANCEL && !GetDlgItem(window, IDCANCEL)) {
                // The dialog has no Cancel button to click, so it gets the command that Esc would
                // give it.
                PostMessageA(window, WM_COMMAND, IDCANCEL, 0);
            } else {
                HWND button = GetDlgItem(window, answer.buttonId);
                // A right press is delivered as the context-menu message for the button; the
                // position -1, -1 is the form used when the menu is asked for by keyboard, without
                // a mouse position.
                if (answer.right)
                    PostMessageA(window, WM_CONTEXTMENU, (WPARAM)button, MAKELPARAM(-1, -1));
                else if (button)
                    PostMessageA(button, BM_CLICK, 0, 0);
                else
                    PostMessageA(window, WM_COMMAND, answer.buttonId, 0);
            }
        }
    }
    // A nonzero result would forbid the activation, so the decision is left to the next hook.
    return CallNextHookEx(cbtHook, code, wParam, lParam);
}

// The hook covers this thread alone, so the dialog must come up on the thread that queued the
// answer. lastAnswered is cleared because Windows may give a new dialog the handle of one already
// closed.
void Queue(const Answer& answer)
{
    if (!cbtHook) cbtHook = SetWindowsHookExA(WH_CBT, CbtProc, nullptr, GetCurrentThreadId());
    lastAnswered = nullptr;
    answers.push_back(answer);
}
}  // namespace

void AnswerNextDialog(int buttonId, DialogSeen* seen) { Queue({ buttonId, false, seen, nullptr, nullptr }); }
void AnswerNextDialogRight(int buttonId, DialogSeen* seen) { Queue({ buttonId, true, seen, nullptr, nullptr }); }
void OnNextDialog(void (*act)(HWND, void*), void* data) { Queue({ 0, false, nullptr, act, data }); }

// Returns how many answers no dialog had taken, which TearDown reports as a failure when it is not
// zero.
int ForgetDialogAnswers()
{
    int left = (int)answers.size();
    answers.clear();
    lastAnswered = nullptr;
    return left;
}

// Reading resets the count, so each call tells how many dialogs were answered since the previous
// call, those handled by an act function included.
int DialogsAnswered()
{
    int n = answeredCount;
    answeredCount = 0;
    return n;
}

// ---- Scratch files --------------------------------------------------------------

bool MakeFolder(const std::string& path)
{
    if (path.empty()) return false;
    DWORD attributes = GetFileAttributesA(path.c_str());
    // A folder that is already there is a success, while a file of the same name is a failure.
    if (attributes != INVALID_FILE_ATTRIBUTES) return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    size_t slash = path.find_last_of('\\');
    // Parents are made first. In "C:\\a\\b" the last backslash is at 4, so "C:\\a" is made before;
    // in "C:\\a" it is at 2 and the recursion stops at the drive root. The parent's result is not
    // needed, as CreateDirectoryA fails without a parent.
    if (slash != std::string::npos && slash > 2) MakeFolder(path.substr(0, slash));
    return CreateDirectoryA(path.c_str(), nullptr) != 0;
}

bool MakeFile(const std::string& path, const std::string& content)
{
    size_t slash = path.find_last_of('\\');
    if (slash != std::string::npos) MakeFolder(path.substr(0, slash));
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    BOOL ok = WriteFile(file, content.data(), (DWORD)content.size(), &written, nullptr);
    CloseHandle(file);
    return ok && written == content.size();
}

// A path that does not exist counts as removed, so a test can call this before and after its work.
// Failures on the contents are not collected: whatever stays behind makes RemoveDirectoryA fail,
// and this shows in the result.
bool RemoveTree(const std::string& path)
{
    DWORD attributes = GetFileAttributesA(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return true;
    // Windows refuses to delete a file that has the read-only attribute.
    SetFileAttributesA(path.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY);
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) return DeleteFileA(path.c_str()) != 0;
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((path + "\\*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            if (strcmp(found.cFileName, ".") && strcmp(found.cFileName, ".."))
                RemoveTree(path + "\\" + found.cFileName);
        } while (FindNextFileA(search, &found));
        // An open search keeps a handle on the folder, so it must be closed before the folder can
        // be removed.
        FindClose(search);
    }
    return RemoveDirectoryA(path.c_str()) != 0;
}

bool Exists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// Sharing for writing lets a log be read while another handle is still open for appending. A file
// that cannot be opened gives the same empty text as an empty file; use Exists to tell them apart.
std::string ReadWholeFile(const std::string& path)
{
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return std::string();
    std::string content;
    char buffer[65536];
    DWORD n = 0;
    while (ReadFile(file, buffer, sizeof buffer, &n, nullptr) && n > 0) content.append(buffer, n);
    CloseHandle(file);
    return content;
}

// The closing backslash is kept, so callers append names directly: "C:\\t\\x.exe" gives "C:\\t\\".
std::string TestProgramFolder()
{
    char path[MAX_PATH];
    DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string s(path, n);
    return s.substr(0, s.find_last_of('\\') + 1);
}

std::string BuiltLibrary(const char* name)
{
    char full[MAX_PATH];
    // Resolves the ".." into a plain absolute path; whether the file is there is not checked.
    GetFullPathNameA((TestProgramFolder() + "..\\bin\\" + name).c_str(), MAX_PATH, full, nullptr);
    return full;
}

// ---- Drag and drop ----------------------------------------------------------------

HDROP MakeDrop(const std::vector<std::string>& paths)
{
    // The paths stand one after another behind the header, each with its zero, and one more zero
    // ends the list. "C:\\a" and "C:\\bc" take 5 and 6 bytes after the 20 of the header. An empty
    // path would read as the end of the list.
    size_t size = sizeof(DROPFILES) + 1;
    for (const std::string& p : paths) size += p.size() + 1;
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, size + 1);
    DROPFILES* drop = (DROPFILES*)GlobalLock(block);
    drop->pFiles = sizeof(DROPFILES);
    drop->fWide = FALSE;
    char* at = (char*)(drop + 1);
    for (const std::string& p : paths) {
        memcpy(at, p.c_str(), p.size() + 1);
        at += p.size() + 1;
    }
    *at = 0;
    GlobalUnlock(block);
    return (HDROP)block;
}

// Sent rather than posted, so the window has handled the drop when this returns. The block goes
// over to the receiver, which by the convention of WM_DROPFILES releases it with DragFinish.
void SendDrop(HWND target, const std::vector<std::string>& paths)
{
    SendMessageA(target, WM_DROPFILES, (WPARAM)MakeDrop(paths), 0);
}

// ---- Real names ---------------------------------------------------------------------

std::string Utf8Of(const std::wstring& real)
{
    char text[2048] = "";
    WideCharToMultiByte(CP_UTF8, 0, real.c_str(), -1, text, sizeof text, nullptr, nullptr);
    return text;
}

bool MakeWideFile(const std::wstring& path, const std::string& content)
{
    size_t slash = path.find_last_of(L'\\');
    // Unlike MakeFolder, this makes just the last folder of the path; those above it must exist.
    if (slash != std::wstring::npos && slash > 2) {
        std::wstring folder = path.substr(0, slash);
        if (GetFileAttributesW(folder.c_str()) == INVALID_FILE_ATTRIBUTES) CreateDirectoryW(folder.c_str(), nullptr);
    }
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    WriteFile(file, content.data(), (DWORD)content.size(), &written, nullptr);
    CloseHandle(file);
    return written == content.size();
}

// Uses the wide calls throughout, because an ANSI search would return names outside the code page
// with substitute characters, and those names could not be opened or deleted.
void RemoveWideTree(const std::wstring& path)
{
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((path + L"\\*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            std::wstring name = found.cFileName;
            if (name == L"." || name == L"..") continue;
            std::wstring full = path + L"\\" + name;
            if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) RemoveWideTree(full);
            else DeleteFileW(full.c_str());
        } while (FindNextFileW(search, &found));
        FindClose(search);
    }
    RemoveDirectoryW(path.c_str());
}

// The CP932 bytes of a text that CP932 holds (no best fit, and back again).
static bool Cp932Bytes(const std::wstring& w, std::string* out)
{
    char bytes[1024];
    BOOL lossy = FALSE;
    int n = WideCharToMultiByte(932, WC_NO_BEST_FIT_CHARS, w.c_str(), (int)w.size(), bytes, sizeof bytes, nullptr,
                                &lossy);
    // An empty text converts to 0 bytes without being an error. It then passes the check below as
    // well, with m and the length both 0, so empty path parts stay empty.
    if (n <= 0 && !w.empty()) return false;
    wchar_t back[1024];
    int m = MultiByteToWideChar(932, 0, bytes, n, back, 1024);
    if (lossy || m != (int)w.size() || std::wstring(back, m) != w) return false;
    *out = std::string(bytes, n);
    return true;
}

std::string ShortFormOf(const std::wstring& real)
{
    std::string out;
    size_t from = 0;
    for (;;) {
        size_t end = real.find(L'\\', from);
        std::wstring part = real.substr(from, end == std::wstring::npos ? std::wstring::npos : end - from);
        std::string bytes;
        if (!Cp932Bytes(part, &bytes)) {
            wchar_t shortPath[MAX_PATH] = L"";
            // The short name is asked for with the real path up to this part, so the file or
            // folder must exist on disk. For the last part end is npos and the whole path is
            // taken.
            GetShortPathNameW(real.substr(0, end).c_str(), shortPath, MAX_PATH);
            std::wstring s = shortPath;
            Cp932Bytes(s.substr(s.find_last_of(L'\\') + 1), &bytes);
        }
        out += bytes;
        if (end == std::wstring::npos) break;
        out += '\\';
        from = end + 1;
    }
    return out;
}

// ---- Real input -------------------------------------------------------------------

void SendKey(WORD key, bool down)
{
    INPUT input = {};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = key;
    // SendInput changes the system's key state, which GetAsyncKeyState reads; a posted WM_KEYDOWN
    // would not.
    input.ki.dwFlags = down ? 0 : KEYEVENTF_KEYUP;
    SendInput(1, &input, sizeof input);
}

// How long a key sent with SendInput may take to show in the key state: on
// a loaded machine input through the wineserver can take seconds.
static const int kKeyStateWait = 10000;

// Presses the keys in the given order and returns once all of them show as down, so code run next
// sees them held. After kKeyStateWait it goes on without reporting anything.
KeysHeld::KeysHeld(std::vector<WORD> k) : keys(std::move(k))
{
    for (WORD key : keys) SendKey(key, true);
    for (DWORD start = GetTickCount(); GetTickCount() - start < kKeyStateWait;) {
        bool all = true;
        // The high bit means the key is down now; the low bit, about presses since an earlier
        // query, is masked out.
        for (WORD key : keys) all = all && (GetAsyncKeyState(key) & 0x8000);
        if (all) break;
        Sleep(2);
    }
}

// Waits for the release to show as well, or the next step of the test could still find a key held.
KeysHeld::~KeysHeld()
{
    for (WORD key : keys) SendKey(key, false);
    for (DWORD start = GetTickCount(); GetTickCount() - start < kKeyStateWait;) {
        bool any = false;
        for (WORD key : keys) any = any || (GetAsyncKeyState(key) & 0x8000);
        if (!any) break;
        Sleep(2);
    }
}

void SendMouseClick(int x, int y, bool right)
{
    // The button events carry no position and take effect where the cursor is, so it is moved
    // first.
    SetCursorPos(x, y);
    INPUT input[2] = {};
    input[0].type = input[1].type = INPUT_MOUSE;
    input[0].mi.dwFlags = right ? MOUSEEVENTF_RIGHTDOWN : MOUSEEVENTF_LEFTDOWN;
    input[1].mi.dwFlags = right ? MOUSEEVENTF_RIGHTUP : MOUSEEVENTF_LEFTUP;
    // Both events go in one call, so no other input can come between press and release. The click
    // arrives as messages later; the test has to pump for them.
    SendInput(2, input, sizeof input[0]);
}

// ---- The recording archivers -------------------------------------------------------

static std::string RecorderLog()
{
    // The process id keeps test programs that run at the same time from sharing a log. Both builds
    // of the recorder log here.
    return TestProgramFolder() + "recording\\log-" + std::to_string(GetCurrentProcessId()) + ".txt";
}

// The library reads these variables anew on each call, so a test can change the behaviour between
// two commands without loading it again.
void SetRecorderBehaviour(const RecorderBehaviour& b)
{
    SetEnvironmentVariableA("QB_RECORD_BUSY", std::to_string(b.busy).c_str());
    SetEnvironmentVariableA("QB_RECORD_RESULT", std::to_string(b.result).c_str());
    SetEnvironmentVariableA("QB_RECORD_TEST_RESULT", std::to_string(b.testResult).c_str());
    SetEnvironmentVariableA("QB_RECORD_CREATE", b.createOutput ? "1" : "0");
    SetEnvironmentVariableA("QB_RECORD_PUMP", b.pump ? "1" : "0");
    std::string outputFile = RecorderLog() + ".out";
    // Written even when b.output is empty, so that bytes prepared for an earlier command are not
    // handed out again. A file is used because an environment variable cannot hold zero bytes.
    MakeFile(outputFile, b.output);
    SetEnvironmentVariableA("QB_RECORD_OUTPUT_FILE", outputFile.c_str());
}

void UseRecordingArchivers(bool utf8)
{
    // The two builds share their file names: the one loaded goes first.
    FreeArchivers();
    std::string folder = TestProgramFolder() + (utf8 ? "recording-utf8\\" : "recording\\");
    strcpy(app.archiverPath[0], (folder + "UNLHA32.DLL").c_str());
    strcpy(app.archiverPath[1], (folder + "7-zip32.dll").c_str());
    app.archiverMask = 7;
    std::string log = RecorderLog();
    // The recorder appends to its log, so commands from an earlier test would otherwise be counted
    // with the new ones.
    DeleteFileA(log.c_str());
    SetEnvironmentVariableA("QB_RECORD_LOG", log.c_str());
    // Goes back to the defaults, so a test must set its own behaviour after this call, not before
    // it.
    SetRecorderBehaviour(RecorderBehaviour());
}

// Each entry has the form library name, tab, command, in the order of the calls. A missing log
// gives an empty result, a last line without its newline still counts, and a command that contains
// a newline comes back as several entries.
std::vector<std::string> RecordedCommands()
{
    std::vector<std::string> lines;
    std::string log = ReadWholeFile(RecorderLog());
    size_t start = 0;
    while (start < log.size()) {
        size_t end = log.find('\n', start);
        if (end == std::string::npos) end = log.size();
        lines.push_back(log.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// Cuts at the first tab, which ends the library name: "UNLHA32.DLL", a tab and "u x" give "u x".
std::string LastCommand()
{
    std::vector<std::string> lines = RecordedCommands();
    if (lines.empty()) return std::string();
    const std::string& last = lines.back();
    size_t tab = last.find('\t');
    return tab == std::string::npos ? last : last.substr(tab + 1);
}

// ---- The clipboard ---------------------------------------------------------------------

std::string ClipboardText()
{
    // The two texts in angle brackets let a failed comparison tell an unopened clipboard and one
    // without text from an empty text.
    std::string text = "<none>";
    if (!OpenClipboard(nullptr)) return "<not opened>";
    HANDLE data = GetClipboardData(CF_TEXT);
    const char* p = data ? (const char*)GlobalLock(data) : nullptr;
    if (p) {
        // The clipboard keeps ownership of the block, so the text is copied before the unlock and
        // nothing is freed.
        text = p;
        GlobalUnlock(data);
    }
    CloseClipboard();
    return text;
}

// A null text just empties the clipboard.
void SetClipboardText(const char* text)
{
    if (!OpenClipboard(nullptr)) {
        ADD_FAILURE() << "the clipboard could not be opened";
        return;
    }
    EmptyClipboard();
    if (text) {
        size_t n = strlen(text) + 1;
        HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, n);
        memcpy(GlobalLock(block), text, n);
        GlobalUnlock(block);
        // After a success the system owns the block and it must not be freed here; after a failure
        // it is still ours.
        if (!SetClipboardData(CF_TEXT, block)) GlobalFree(block);
    }
    CloseClipboard();
}

// The length is asked for first and, because of the -1, includes the closing zero. The block is
// filled before the clipboard is opened, which keeps the clipboard locked for a shorter time.
void SetClipboardUnicode(const std::string& cp932)
{
    int n = MultiByteToWideChar(932, 0, cp932.c_str(), -1, nullptr, 0);
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, (SIZE_T)n * sizeof(WCHAR));
    MultiByteToWideChar(932, 0, cp932.c_str(), -1, (WCHAR*)GlobalLock(block), n);
    GlobalUnlock(block);
    if (!OpenClipboard(nullptr)) {
        GlobalFree(block);
        ADD_FAILURE() << "the clipboard could not be opened";
        return;
    }
    EmptyClipboard();
    if (!SetClipboardData(CF_UNICODETEXT, block)) GlobalFree(block);
    CloseClipboard();
}

// ---- The history combos ---------------------------------------------------------------

std::vector<std::string> History(int c)
{
    std::vector<std::string> entries;
    int n = (int)SendMessageA(app.combo[c], CB_GETCOUNT, 0, 0);
    for (int i = 0; i < n; ++i) {
        char text[1024] = "";
        SendMessageA(app.combo[c], CB_GETLBTEXT, i, (LPARAM)text);
        entries.push_back(text);
    }
    return entries;
}

std::string EditText(int c)
{
    char text[1024] = "";
    GetWindowTextA(app.comboEdit[c], text, sizeof text);
    return text;
}

// ---- Texts ---------------------------------------------------------------------------

void SetWide(wchar_t* to, const char* cp932)
{
    // The destination must have room for kPathSize wide characters; a text that does not fit or
    // convert leaves it empty.
    if (MultiByteToWideChar(932, 0, cp932, -1, to, kPathSize) <= 0) to[0] = 0;
}

// Characters that CP932 lacks are replaced silently here, where ShortFormOf would use the short
// name instead.
std::string Cp932Of(const wchar_t* real)
{
    char bytes[4 * kPathSize];
    if (WideCharToMultiByte(932, 0, real, -1, bytes, sizeof bytes, nullptr, nullptr) <= 0) bytes[0] = 0;
    return bytes;
}

// The brackets make empty entries and the borders between entries visible: "a" and an empty text
// give "[a][]".
std::string Joined(const std::vector<std::string>& v)
{
    std::string s;
    for (const std::string& e : v) s += "[" + Utf8(e) + "]";
    return s;
}


// Goes through UTF-16, asking for the size before each step. The lengths are passed explicitly, so
// zero bytes inside the text survive, and an empty text stays empty.
std::string Utf8(const std::string& cp932)
{
    int n = MultiByteToWideChar(932, 0, cp932.data(), (int)cp932.size(), nullptr, 0);
    std::wstring wide(n, L'\0');
    MultiByteToWideChar(932, 0, cp932.data(), (int)cp932.size(), &wide[0], n);
    int m = WideCharToMultiByte(CP_UTF8, 0, wide.data(), n, nullptr, 0, nullptr, nullptr);
    std::string out(m, '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), n, &out[0], m, nullptr, nullptr);
    return out;
}
