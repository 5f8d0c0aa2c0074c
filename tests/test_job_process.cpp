// Jobs in whole processes: a start with one archive extracts it without a
// window and ends without writing the state file; a start with two paths
// shows the window with the default destination, and the execute command
// makes the archive. With the real libraries (run by test_job_archivers.sh,
// which checks the archives with outside tools) the same two starts compress
// into LZH, ZIP and 7z and extract what was made.
#include "tests/support/testsupport.h"
#include "tests/support/findwindow.h"
#include "app/startup.h"
#include "ui/resource.h"
#include "workfile/workfile.h"
#include <string.h>

namespace {

const char kFolder[] = "C:\\qbjob\\";
const char kStateFile[] = "C:\\qbjob\\Quorbel.QBQ";

std::string QuorbelBuilt() { return TestProgramFolder() + "..\\bin\\Quorbel.exe"; }
std::string RecordingFolder() { return TestProgramFolder() + "recording\\"; }
std::string RealFolder() { return TestProgramFolder() + "..\\bin\\"; }

// Quorbel.exe and the libraries of a folder in the program folder `root`,
// with a state file holding the output folder and the mode (written by the
// program's own writer, as a run before this one would have left it).
void Install(const std::string& root, const std::string& libraries, const char* outputFolder, uint32_t modeFlags,
             const std::vector<std::string>& entries = {})
{
    MakeFolder(root.substr(0, root.size() - 1));
    MakeFolder(std::string(outputFolder).substr(0, strlen(outputFolder) - 1));
    ASSERT_TRUE(CopyFileA(QuorbelBuilt().c_str(), (root + "Quorbel.exe").c_str(), FALSE)) << QuorbelBuilt();
    for (const char* name : { "UNLHA32.DLL", "7-zip32.dll" })
        ASSERT_TRUE(CopyFileA((libraries + name).c_str(), (root + name).c_str(), FALSE)) << libraries << name;

    CreateTestMainWindow(7);
    static char line[kPathSize];
    strcpy(line, ("\"" + root + "Quorbel.exe\"").c_str());
    ASSERT_TRUE(SplitCommandLine(line, &app.programPath, &app.programExt, &app.argText));
    strcpy(app.settings.workFolder, root.c_str());
    strcpy(app.settings.outputFolder, outputFolder);
    app.settings.modeFlags = modeFlags;
    // InsertAfterRun tells the test when a job has ended: its destination
    // then shows in the history.
    for (int i = 0; i < kOptionCount; ++i) app.settings.options[i] = i == InsertAfterRun;
    for (const std::string& entry : entries) SendMessageA(app.fileList, LB_ADDSTRING, 0, (LPARAM)entry.c_str());
    ASSERT_EQ(1, TransferWorkFile(nullptr, 0));
    app.stateSaveSuppressed = 1;
    DestroyWindow(app.mainWindow);
    MSG msg;
    while (PeekMessageA(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {}
    ASSERT_TRUE(Exists(root + "Quorbel.QBQ"));
}

void Install() { Install(kFolder, RecordingFolder(), "C:\\qbjob\\out\\", 0); }

// A start with paths hands them to any window "  Quorbel" it finds, and the
// tests that run at the same time have such windows (hidden ones too). So a
// start waits until none is open, and a start that ended at once without
// doing anything (its paths were handed over) is tried again.
void WaitForNoOtherWindow()
{
    for (int waited = 0; waited < 60000; waited += 20) {
        if (!FindWindowExA(nullptr, nullptr, "R.T.ProgQuorbel", "  Quorbel")) return;
        Sleep(20);
    }
}

PROCESS_INFORMATION Start(const std::string& commandLine, const std::string& root = kFolder)
{
    WaitForNoOtherWindow();
    PROCESS_INFORMATION pi = {};
    STARTUPINFOA si = {};
    si.cb = sizeof si;
    std::vector<char> text(commandLine.begin(), commandLine.end());
    text.push_back(0);
    ForgetEarlierClicks();
    BOOL ok = CreateProcessA((root + "Quorbel.exe").c_str(), text.data(), nullptr, nullptr, FALSE, 0, nullptr,
                             root.c_str(), &si, &pi);
    EXPECT_TRUE(ok);
    return pi;
}

struct Search {
    HWND visible;      // a visible top-level window of the process
    HWND main;         // its main window, visible or not
};

Search Look(DWORD pid)
{
    return { FindTopWindow(pid, nullptr), FindTopWindow(pid, "R.T.ProgQuorbel", false) };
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

// Starts a run that is to end by itself without a window. Returns its exit
// code; `shown` gets a window it showed. `didWork` tells a run that did its
// job from one that handed its paths over and ended.
DWORD RunHidden(const std::string& commandLine, const std::string& root, HWND* shown, bool (*didWork)())
{
    DWORD code = STILL_ACTIVE;
    *shown = nullptr;
    for (int attempt = 0; attempt < 3; ++attempt) {
        PROCESS_INFORMATION pi = Start(commandLine, root);
        for (int waited = 0; waited < 60000; waited += 10) {
            if (!*shown) *shown = Look(pi.dwProcessId).visible;
            if (WaitForSingleObject(pi.hProcess, 10) == WAIT_OBJECT_0) break;
        }
        GetExitCodeProcess(pi.hProcess, &code);
        Finish(pi);
        if (*shown || didWork()) break;
    }
    return code;
}

// Starts a run that shows its main window; returns the window (none when it
// did not come) with the process in `pi`.
HWND StartWithWindow(const std::string& commandLine, const std::string& root, PROCESS_INFORMATION* pi)
{
    for (int attempt = 0; attempt < 3; ++attempt) {
        *pi = Start(commandLine, root);
        for (int waited = 0; waited < 15000; waited += 20) {
            Search s = Look(pi->dwProcessId);
            if (s.main && IsWindowVisible(s.main)) return s.main;
            if (WaitForSingleObject(pi->hProcess, 20) == WAIT_OBJECT_0) break;
        }
        Finish(*pi);
    }
    return nullptr;
}

// The destination edit's text once start-up has filled it in (the window is
// shown first).
std::string DestinationShown(HWND window)
{
    HWND destEdit = FindWindowExA(GetDlgItem(window, IDC_DESTCOMBO), nullptr, "Edit", nullptr);
    std::string text;
    for (int waited = 0; waited < 5000 && destEdit && (text = TextOf(destEdit)).empty(); waited += 20) Sleep(20);
    return text;
}

// The execute button, then a wait for the end of the job (the destination
// goes into the history); the program is closed afterwards. Returns the exit code.
DWORD ExecuteAndClose(HWND window, PROCESS_INFORMATION& pi)
{
    PostMessageA(window, WM_COMMAND, IDC_EXECUTE, (LPARAM)GetDlgItem(window, IDC_EXECUTE));
    HWND combo = GetDlgItem(window, IDC_DESTCOMBO);
    for (int waited = 0; waited < 30000 && SendMessageA(combo, CB_GETCOUNT, 0, 0) <= 0; waited += 20) Sleep(20);
    EXPECT_TRUE(IsWindow(window)) << "the window stays after the job";
    PostMessageA(window, WM_CLOSE, 0, 0);
    DWORD code = STILL_ACTIVE;
    if (WaitForSingleObject(pi.hProcess, 10000) == WAIT_OBJECT_0) GetExitCodeProcess(pi.hProcess, &code);
    Finish(pi);
    return code;
}

bool SomethingRecorded() { return !RecordedCommands().empty(); }

}  // namespace

TEST(JobProcess, OneArchiveIsExtractedHiddenAndTheProgramEnds)
{
    RemoveTree("C:\\qbjob");
    Install();
    MakeFile("C:\\qbjob\\in\\p.lzh", "archive");
    const std::string stateBefore = ReadWholeFile(kStateFile);
    UseRecordingArchivers();
    RecorderBehaviour behaviour;
    behaviour.createOutput = true;
    SetRecorderBehaviour(behaviour);

    HWND shown = nullptr;
    DWORD code = RunHidden("\"C:\\qbjob\\Quorbel.exe\" \"C:\\qbjob\\in\\p.lzh\"", kFolder, &shown, SomethingRecorded);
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
    RemoveTree("C:\\qbjob");
    Install();
    MakeFile("C:\\qbjob\\in\\a.txt", "a");
    MakeFile("C:\\qbjob\\in\\b.txt", "b");
    const std::string stateBefore = ReadWholeFile(kStateFile);
    UseRecordingArchivers();
    RecorderBehaviour behaviour;
    behaviour.createOutput = true;
    SetRecorderBehaviour(behaviour);

    PROCESS_INFORMATION pi = {};
    HWND window = StartWithWindow("\"C:\\qbjob\\Quorbel.exe\" C:\\qbjob\\in\\a.txt C:\\qbjob\\in\\b.txt", kFolder, &pi);
    ASSERT_TRUE(window != nullptr) << "the window was not shown";
    EXPECT_EQ("C:\\qbjob\\out\\a.lzh", DestinationShown(window));
    EXPECT_TRUE(RecordedCommands().empty()) << "nothing runs before the execute command";

    EXPECT_EQ(0u, ExecuteAndClose(window, pi));
    EXPECT_EQ("recorded", ReadWholeFile("C:\\qbjob\\out\\a.lzh"));
    EXPECT_EQ((std::vector<std::string>{
                  "UNLHA32.DLL\tu -+ -a1 \"C:\\qbjob\\out\\a.lzh\" \"C:\\qbjob\\in\\a.txt\" \"C:\\qbjob\\in\\b.txt\"" }),
              RecordedCommands());
    EXPECT_TRUE(stateBefore == ReadWholeFile(kStateFile)) << "a start with paths does not write the state file";
    RemoveTree("C:\\qbjob");
}

// An argument that names neither a path nor a work file (a relative name
// typed at a prompt) is cut at start, and the start then counts as one
// without arguments: the window opens with the stored list, no job runs (not
// even the extraction of a single stored archive), and the state file is
// written at exit.
TEST(JobProcess, ArgumentThatNamesNothingStartsAsWithoutArguments)
{
    struct Row {
        const char* argument;
        std::vector<std::string> stored;
        uint32_t modeFlags;
    };
    const Row rows[] = {
        { "foo.lzh", { "C:\\qbjob\\in\\p.lzh" }, 8 },
        { "readme.txt", { "C:\\qbjob\\in\\a.txt", "C:\\qbjob\\in\\b.txt" }, 0 },
    };
    for (const Row& r : rows) {
        RemoveTree("C:\\qbjob");
        Install(kFolder, RecordingFolder(), "C:\\qbjob\\out\\", r.modeFlags, r.stored);
        for (const std::string& entry : r.stored) MakeFile(entry, "x");
        UseRecordingArchivers();
        RecorderBehaviour behaviour;
        behaviour.createOutput = true;
        SetRecorderBehaviour(behaviour);

        PROCESS_INFORMATION pi = {};
        HWND window = StartWithWindow("\"C:\\qbjob\\Quorbel.exe\" " + std::string(r.argument), kFolder, &pi);
        if (!window) {
            ADD_FAILURE() << r.argument << ": the window was not shown";
            continue;
        }
        HWND list = GetDlgItem(window, IDC_FILELIST);
        EXPECT_EQ((LRESULT)r.stored.size(), SendMessageA(list, LB_GETCOUNT, 0, 0)) << r.argument;
        // A text typed into the wildcard edit tells whether the state was saved.
        HWND filterEdit = FindWindowExA(GetDlgItem(window, IDC_FILTERCOMBO), nullptr, "Edit", nullptr);
        SendMessageW(filterEdit, WM_SETTEXT, 0, (LPARAM)L"*.new");
        PostMessageA(window, WM_CLOSE, 0, 0);
        DWORD code = STILL_ACTIVE;
        if (WaitForSingleObject(pi.hProcess, 10000) == WAIT_OBJECT_0) GetExitCodeProcess(pi.hProcess, &code);
        Finish(pi);
        EXPECT_EQ(0u, code) << r.argument;
        EXPECT_TRUE(RecordedCommands().empty()) << r.argument << ": " << LastCommand();
        const std::string state = ReadWholeFile(kStateFile);
        EXPECT_NE(std::string::npos, state.find(std::string("*.new\0", 6), 610))
            << r.argument << ": the state file was not written at exit";
    }
    RemoveTree("C:\\qbjob");
}

// The real UNLHA32.DLL and 7-zip32.dll: for each format, a start with two
// files and the execute command make C:\qbreal\out\a.<format>; a start with
// that archive extracts it into C:\qbreal\x<format>\a\. Left in place for
// test_job_archivers.sh, which sets QB_REAL_ARCHIVERS and checks the results
// with lha and 7zz.
TEST(RealArchivers, CompressAndExtractEachFormat)
{
    char wanted[8] = "";
    if (!GetEnvironmentVariableA("QB_REAL_ARCHIVERS", wanted, sizeof wanted))
        GTEST_SKIP() << "run by test_job_archivers.sh";
    if (!Exists(RealFolder() + "UNLHA32.DLL") || !Exists(RealFolder() + "7-zip32.dll"))
        GTEST_SKIP() << "the archiver libraries are not built";

    const std::string root = "C:\\qbreal\\";
    RemoveTree("C:\\qbreal");
    std::string text, binary;
    for (int i = 0; i < 2000; ++i) text += "line " + std::to_string(i) + " of the text file\r\n";
    uint32_t seed = 12345;
    for (int i = 0; i < 60000; ++i) {
        seed = seed * 1103515245u + 12345u;
        binary += (char)(i % 3 ? (seed >> 16) : i % 251);
    }
    ASSERT_TRUE(MakeFile("C:\\qbreal\\in\\a.txt", text));
    ASSERT_TRUE(MakeFile("C:\\qbreal\\in\\b.bin", binary));

    static const char* const kExtensions[3] = { "lzh", "zip", "7z" };
    for (uint32_t format = 0; format < 3; ++format) {
        const std::string archive = root + "out\\a." + kExtensions[format];
        Install(root, RealFolder(), "C:\\qbreal\\out\\", format);
        PROCESS_INFORMATION pi = {};
        HWND window = StartWithWindow("\"" + root + "Quorbel.exe\" " + root + "in\\a.txt " + root + "in\\b.bin", root, &pi);
        ASSERT_TRUE(window != nullptr) << kExtensions[format];
        EXPECT_EQ(archive, DestinationShown(window));
        EXPECT_EQ(0u, ExecuteAndClose(window, pi)) << kExtensions[format];
        ASSERT_TRUE(Exists(archive)) << archive;

        const std::string outputFolder = root + "x" + std::to_string(format) + "\\";
        Install(root, RealFolder(), outputFolder.c_str(), format);
        static std::string extracted;
        extracted = outputFolder + "a\\b.bin";
        HWND shown = nullptr;
        DWORD code = RunHidden("\"" + root + "Quorbel.exe\" \"" + archive + "\"", root, &shown,
                               [] { return Exists(extracted); });
        EXPECT_EQ(0u, code) << kExtensions[format];
        EXPECT_TRUE(shown == nullptr) << kExtensions[format] << ": a window was shown";
        EXPECT_TRUE(text == ReadWholeFile(outputFolder + "a\\a.txt")) << kExtensions[format];
        EXPECT_TRUE(binary == ReadWholeFile(outputFolder + "a\\b.bin")) << kExtensions[format];
    }
}
