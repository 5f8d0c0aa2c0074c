// Jobs in whole processes: a start with one archive extracts it without a
// window and ends without writing the state file; a start with two paths
// shows the window with the default destination, and the execute command
// makes the archive.
#include "tests/support/testsupport.h"
#include "app/startup.h"
#include "ui/resource.h"
#include "workfile/workfile.h"
#include <string.h>

namespace {

const char kFolder[] = "C:\\qbjob\\";
const char kStateFile[] = "C:\\qbjob\\Quorbel.QBQ";

std::string QuorbelBuilt() { return TestProgramFolder() + "..\\bin\\Quorbel.exe"; }

// Quorbel.exe and the recording libraries in a folder of their own, with a
// state file whose output folder is C:\qbjob\out\ (written by the program's
// own writer, as a run before this one would have left it).
void Install()
{
    RemoveTree("C:\\qbjob");
    MakeFolder("C:\\qbjob\\out");
    ASSERT_TRUE(CopyFileA(QuorbelBuilt().c_str(), "C:\\qbjob\\Quorbel.exe", FALSE)) << QuorbelBuilt();
    std::string rec = TestProgramFolder() + "recording\\";
    ASSERT_TRUE(CopyFileA((rec + "UNLHA32.DLL").c_str(), "C:\\qbjob\\UNLHA32.DLL", FALSE));
    ASSERT_TRUE(CopyFileA((rec + "7-zip32.dll").c_str(), "C:\\qbjob\\7-zip32.dll", FALSE));

    CreateTestMainWindow(7);
    static char line[kPathSize];
    strcpy(line, "\"C:\\qbjob\\Quorbel.exe\"");
    ASSERT_TRUE(SplitCommandLine(line, &app.programPath, &app.programExt, &app.argText));
    strcpy(app.settings.workFolder, kFolder);
    strcpy(app.settings.outputFolder, "C:\\qbjob\\out\\");
    app.settings.modeFlags = 0;
    for (int i = 0; i < kOptionCount; ++i) app.settings.options[i] = 0;
    ASSERT_EQ(1, TransferWorkFile(nullptr, 0));
    app.stateSaveSuppressed = 1;
    DestroyWindow(app.mainWindow);
    MSG msg;
    while (PeekMessageA(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {}
    ASSERT_TRUE(Exists(kStateFile));
}

PROCESS_INFORMATION Start(const std::string& commandLine)
{
    PROCESS_INFORMATION pi = {};
    STARTUPINFOA si = {};
    si.cb = sizeof si;
    std::vector<char> text(commandLine.begin(), commandLine.end());
    text.push_back(0);
    BOOL ok = CreateProcessA("C:\\qbjob\\Quorbel.exe", text.data(), nullptr, nullptr, FALSE, 0, nullptr, kFolder,
                             &si, &pi);
    EXPECT_TRUE(ok);
    return pi;
}

struct Search {
    DWORD pid;
    HWND visible;      // a visible top-level window of the process
    HWND main;         // its main window, visible or not
};

BOOL CALLBACK FindOfProcess(HWND window, LPARAM data)
{
    Search* s = (Search*)data;
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    if (pid != s->pid) return TRUE;
    char name[64] = "";
    GetClassNameA(window, name, sizeof name);
    if (strcmp(name, "R.T.ProgQuorbel") == 0) s->main = window;
    if (IsWindowVisible(window) && !s->visible) s->visible = window;
    return TRUE;
}

Search Look(DWORD pid)
{
    Search s = { pid, nullptr, nullptr };
    EnumWindows(FindOfProcess, (LPARAM)&s);
    return s;
}

std::string TextOf(HWND window)
{
    // GetWindowText does not ask a window of another process for its text,
    // and Wine hands ANSI texts across processes as UTF-16: WM_GETTEXT, wide.
    wchar_t wide[kPathSize] = L"";
    SendMessageW(window, WM_GETTEXT, kPathSize, (LPARAM)wide);
    char text[kPathSize * 2] = "";
    WideCharToMultiByte(932, 0, wide, -1, text, sizeof text, nullptr, nullptr);
    return text;
}

void Finish(PROCESS_INFORMATION& pi)
{
    if (WaitForSingleObject(pi.hProcess, 10000) != WAIT_OBJECT_0) TerminateProcess(pi.hProcess, 1);
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
}

}  // namespace

TEST(JobProcess, OneArchiveIsExtractedHiddenAndTheProgramEnds)
{
    Install();
    MakeFile("C:\\qbjob\\in\\p.lzh", "archive");
    const std::string stateBefore = ReadWholeFile(kStateFile);
    UseRecordingArchivers();
    RecorderBehaviour behaviour;
    behaviour.createOutput = true;
    SetRecorderBehaviour(behaviour);

    PROCESS_INFORMATION pi = Start("\"C:\\qbjob\\Quorbel.exe\" \"C:\\qbjob\\in\\p.lzh\"");
    HWND shown = nullptr;
    DWORD code = STILL_ACTIVE;
    for (int waited = 0; waited < 20000; waited += 10) {
        if (!shown) shown = Look(pi.dwProcessId).visible;
        if (WaitForSingleObject(pi.hProcess, 10) == WAIT_OBJECT_0) break;
    }
    GetExitCodeProcess(pi.hProcess, &code);
    Finish(pi);

    EXPECT_EQ(0u, code) << "the program did not end by itself";
    EXPECT_TRUE(shown == nullptr) << "a window was shown: " << TextOf(shown);
    EXPECT_EQ((std::vector<std::string>{ "UNLHA32.DLL\tx -+ -a2 -jf0 \"C:\\qbjob\\in\\p.lzh\" \"C:\\qbjob\\out\\p\\\" *" }),
              RecordedCommands());
    EXPECT_TRUE(Exists("C:\\qbjob\\out\\p"));
    EXPECT_TRUE(stateBefore == ReadWholeFile(kStateFile)) << "the state file was written";
    RemoveTree("C:\\qbjob");
}

TEST(JobProcess, TwoPathsShowTheWindowAndExecuteMakesTheArchive)
{
    Install();
    MakeFile("C:\\qbjob\\in\\a.txt", "a");
    MakeFile("C:\\qbjob\\in\\b.txt", "b");
    const std::string stateBefore = ReadWholeFile(kStateFile);
    UseRecordingArchivers();
    RecorderBehaviour behaviour;
    behaviour.createOutput = true;
    SetRecorderBehaviour(behaviour);

    PROCESS_INFORMATION pi = Start("\"C:\\qbjob\\Quorbel.exe\" C:\\qbjob\\in\\a.txt C:\\qbjob\\in\\b.txt");
    HWND window = nullptr;
    for (int waited = 0; waited < 15000 && !window; waited += 20) {
        Search s = Look(pi.dwProcessId);
        if (s.main && IsWindowVisible(s.main)) window = s.main;
        else Sleep(20);
    }
    ASSERT_TRUE(window != nullptr) << "the window was not shown";
    HWND destEdit = FindWindowExA(GetDlgItem(window, IDC_DESTCOMBO), nullptr, "Edit", nullptr);
    ASSERT_TRUE(destEdit != nullptr);
    // The window is shown first and its destination filled in right after.
    for (int waited = 0; waited < 5000 && TextOf(destEdit).empty(); waited += 20) Sleep(20);
    EXPECT_EQ("C:\\qbjob\\out\\a.lzh", TextOf(destEdit));
    EXPECT_TRUE(RecordedCommands().empty()) << "nothing runs before the execute command";

    PostMessageA(window, WM_COMMAND, IDC_EXECUTE, (LPARAM)GetDlgItem(window, IDC_EXECUTE));
    for (int waited = 0; waited < 15000 && !Exists("C:\\qbjob\\out\\a.lzh"); waited += 20) Sleep(20);
    EXPECT_EQ("recorded", ReadWholeFile("C:\\qbjob\\out\\a.lzh"));
    EXPECT_EQ((std::vector<std::string>{
                  "UNLHA32.DLL\tu -+ -a1 \"C:\\qbjob\\out\\a.lzh\" \"C:\\qbjob\\in\\a.txt\" \"C:\\qbjob\\in\\b.txt\"" }),
              RecordedCommands());
    EXPECT_TRUE(IsWindow(window)) << "the window stays after the job";

    PostMessageA(window, WM_CLOSE, 0, 0);
    DWORD code = STILL_ACTIVE;
    if (WaitForSingleObject(pi.hProcess, 10000) == WAIT_OBJECT_0) GetExitCodeProcess(pi.hProcess, &code);
    Finish(pi);
    EXPECT_EQ(0u, code);
    EXPECT_TRUE(stateBefore == ReadWholeFile(kStateFile)) << "a start with paths does not write the state file";
    RemoveTree("C:\\qbjob");
}
