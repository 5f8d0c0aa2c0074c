// Whole processes: the single-instance hand-off between two real starts, the
// Shift override, a work-file title that is not found, a command line
// without ".EXE", and a start without archiver libraries.
#include "tests/support/testsupport.h"
#include "tests/support/findwindow.h"
#include <memory>
#include <string.h>

namespace {

// Has to end in a backslash: Install cuts the last character off to get the folder's own name and
// appends file names without a separator. The command lines and expected entries below spell the
// same path out, so they change together with it.
const char kFolder[] = "C:\\qbproc\\";

std::string QuorbelBuilt() { return TestProgramFolder() + "..\\bin\\Quorbel.exe"; }

// Copies Quorbel.exe and, when wanted, the recording libraries into a folder.
void Install(const std::string& folder, bool libraries)
{
    // Starting from an empty folder keeps files of an earlier test, above all the libraries, out
    // of this one. The cut turns "C:\qbproc\" into "C:\qbproc".
    RemoveTree(folder.substr(0, folder.size() - 1));
    MakeFolder(folder.substr(0, folder.size() - 1));
    ASSERT_TRUE(CopyFileA(QuorbelBuilt().c_str(), (folder + "Quorbel.exe").c_str(), FALSE)) << QuorbelBuilt();
    if (!libraries) return;
    std::string rec = TestProgramFolder() + "recording\\";
    CopyFileA((rec + "UNLHA32.DLL").c_str(), (folder + "UNLHA32.DLL").c_str(), FALSE);
    CopyFileA((rec + "7-zip32.dll").c_str(), (folder + "7-zip32.dll").c_str(), FALSE);
}

PROCESS_INFORMATION Start(const std::string& folder, const std::string& commandLine)
{
    PROCESS_INFORMATION pi = {};
    STARTUPINFOA si = {};
    si.cb = sizeof si;
    std::vector<char> line(commandLine.begin(), commandLine.end());
    line.push_back(0);
    std::string exe = folder + "Quorbel.exe";
    ForgetEarlierClicks();
    BOOL ok = CreateProcessA(exe.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, folder.c_str(), &si, &pi);
    EXPECT_TRUE(ok) << exe;
    return pi;
}

// A start of a Wine program on a loaded two-core machine can take many
// seconds; an end that comes ends the wait at once.
DWORD WaitExit(const PROCESS_INFORMATION& pi, int milliseconds = 60000)
{
    DWORD code = STILL_ACTIVE;
    if (WaitForSingleObject(pi.hProcess, milliseconds) == WAIT_OBJECT_0) GetExitCodeProcess(pi.hProcess, &code);
    return code;
}

// Asks the window to close, gives the process 10 seconds, then ends it by force, so that none
// outlives its test. Without a window only the wait and the forced end remain. The handle is
// cleared at the end, so a second call returns at once.
void Close(PROCESS_INFORMATION& pi, HWND window)
{
    if (!pi.hProcess) return;
    if (window) PostMessageA(window, WM_CLOSE, 0, 0);
    if (WaitForSingleObject(pi.hProcess, 10000) != WAIT_OBJECT_0) TerminateProcess(pi.hProcess, 1);
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
    pi.hProcess = nullptr;
}

// A started instance that is closed, or ended, however the test leaves.
struct Instance {
    PROCESS_INFORMATION pi = {};
    HWND window = nullptr;
    Instance(const std::string& folder, const std::string& commandLine) : pi(Start(folder, commandLine)) {}
    HWND Wait() { return window = WaitForTopWindow(pi.dwProcessId, "R.T.ProgQuorbel"); }
    ~Instance() { Close(pi, window); }
};


}  // namespace

TEST(Processes, SecondStartHandsItsPathsToTheFirst)
{
    Install(kFolder, true);
    MakeFile("C:\\qbproc\\in\\a.txt", "a");
    MakeFile("C:\\qbproc\\in\\b.txt", "b");
    Instance first(kFolder, "\"C:\\qbproc\\Quorbel.exe\"");
    HWND window = first.Wait();
    ASSERT_TRUE(window != nullptr);
    ShowWindow(window, SW_MINIMIZE);
    for (int i = 0; i < 400 && !IsIconic(window); ++i) Sleep(25);
    ASSERT_TRUE(IsIconic(window));
    // The first instance has ended its start and answers at once, as a
    // running instance does when a user starts another.
    ASSERT_TRUE(WaitUntilIdle(first.pi.hProcess, window)) << "the first instance does not answer";
    size_t before = ListEntriesOf(window).size();

    PROCESS_INFORMATION second = Start(kFolder, "\"C:\\qbproc\\Quorbel.exe\" C:\\qbproc\\in\\a.txt \"C:\\qbproc\\in\\b.txt\"");
    EXPECT_EQ(0u, WaitExit(second));
    CloseHandle(second.hProcess);
    CloseHandle(second.hThread);

    // The first instance answers before it adds the paths.
    std::vector<std::string> entries = WaitForListEntries(window, before + 2);
    ASSERT_EQ(before + 2, entries.size());
    EXPECT_EQ("C:\\qbproc\\in\\a.txt", entries[before]);
    EXPECT_EQ("C:\\qbproc\\in\\b.txt", entries[before + 1]);
    EXPECT_FALSE(IsIconic(window)) << "the first instance was not restored";
}

TEST(Processes, WithShiftHeldBothRun)
{
    Install(kFolder, true);
    Instance first(kFolder, "\"C:\\qbproc\\Quorbel.exe\"");
    HWND window = first.Wait();
    ASSERT_TRUE(window != nullptr);
    // Shift stays down until the second start has shown its window (or ended).
    // Wine resynchronises its key state with the X server's when windows get
    // the focus, so the key-down is repeated, as a held key would be.
    std::unique_ptr<KeysHeld> shift(new KeysHeld({ VK_SHIFT }));
    Instance second(kFolder, "\"C:\\qbproc\\Quorbel.exe\" C:\\qbproc\\in\\a.txt C:\\qbproc\\in\\b.txt");
    bool shown = false;
    for (int waited = 0; waited < 60000 && !shown && WaitExit(second.pi, 0) == STILL_ACTIVE; waited += 20) {
        SendKey(VK_SHIFT, true);
        Sleep(20);
        shown = (second.window = FindTopWindow(second.pi.dwProcessId, "R.T.ProgQuorbel")) != nullptr;
    }
    shift.reset();
    EXPECT_TRUE(shown) << "the second start did not run; exit " << WaitExit(second.pi, 0) << " first list " << ListEntriesOf(window).size();
    EXPECT_EQ(STILL_ACTIVE, WaitExit(first.pi, 0)) << "the first instance was closed";
}

TEST(Processes, AnInstanceWithAWorkFileTitleIsNotFound)
{
    Install(kFolder, true);
    Instance first(kFolder, "\"C:\\qbproc\\Quorbel.exe\"");
    HWND window = first.Wait();
    ASSERT_TRUE(window != nullptr);
    // Only the title changes, the window class stays, so this checks that the search for a running
    // instance looks at the title too.
    SetWindowTextA(window, "  Quorbel - work");
    Instance second(kFolder, "\"C:\\qbproc\\Quorbel.exe\" C:\\qbproc\\in\\a.txt C:\\qbproc\\in\\b.txt");
    EXPECT_TRUE(second.Wait() != nullptr) << "the second start handed off to a window it must not find";
}

TEST(Processes, CommandLineWithoutExeEndsAtOnce)
{
    Install(kFolder, true);
    // Start still launches the real program; only the first word of the command line lacks the
    // extension.
    PROCESS_INFORMATION pi = Start(kFolder, "C:\\qbproc\\Quorbel C:\\qbproc\\in\\a.txt");
    EXPECT_EQ(0u, WaitExit(pi));
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
    EXPECT_FALSE(Exists("C:\\qbproc\\Quorbel.QBQ"));
}

TEST(Processes, WithoutLibrariesMessage16AndExitZero)
{
    Install("C:\\qbnolib\\", false);
    PROCESS_INFORMATION pi = Start("C:\\qbnolib\\", "\"C:\\qbnolib\\Quorbel.exe\"");
    HWND box = WaitForTopWindow(pi.dwProcessId, "#32770");
    ASSERT_TRUE(box != nullptr);
    char title[64] = "";
    GetWindowTextA(box, title, sizeof title);
    EXPECT_STREQ("  Quorbel", title);
    HWND text = FindWindowExA(box, nullptr, "Static", nullptr);
    char message[256] = "";
    for (; text && !message[0]; text = FindWindowExA(box, text, "Static", nullptr))
        GetWindowTextA(text, message, sizeof message);
    EXPECT_STREQ("UNLHA32.DLL か 7-zip32.dll\r\nが無いと働きません。", message) << Utf8(message);
    PostMessageA(box, WM_COMMAND, IDOK, 0);
    EXPECT_EQ(0u, WaitExit(pi));
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
    RemoveTree("C:\\qbnolib");
}
