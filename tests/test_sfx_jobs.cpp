// Self-extracting jobs through the job runner with the real UNLHA32.DLL and
// 7-zip32.dll of the build: a single LZH archive becomes a program ("s"), a
// single program becomes an LZH archive again ("j"), and files are compressed
// straight into LZH and 7z programs (u -gw2, u -sfx); every result lands where
// the destination edit says, and every program extracts to its inputs.
#include "tests/support/testsupport.h"
#include "job/explorer.h"
#include "job/jobrunner.h"
#include "lists/filelist.h"
#include <string.h>

namespace {

const char kRoot[] = "C:\\sfxjob";
const char kIn[] = "C:\\sfxjob\\in\\";
const char kOut[] = "C:\\sfxjob\\out\\";

HINSTANCE WINAPI NoShellExecute(HWND, LPCSTR, LPCSTR, LPCSTR, LPCSTR, INT) { return (HINSTANCE)42; }
HINSTANCE WINAPI NoShellExecuteW(HWND, LPCWSTR, LPCWSTR, LPCWSTR, LPCWSTR, INT) { return (HINSTANCE)42; }
void WINAPI NoSleep(DWORD) {}
HWND WINAPI NoWindow(HWND, HWND, LPCSTR, LPCSTR) { return nullptr; }

typedef int(WINAPI* CommandFn)(HWND, LPCSTR, LPSTR, DWORD);

// Runs one command of a built library directly, as the console tool does.
int Library(const char* name, const std::string& command)
{
    HMODULE m = LoadLibraryA(BuiltLibrary(name).c_str());
    if (!m) return -1;
    CommandFn run = (CommandFn)(void*)GetProcAddress(m, MAKEINTRESOURCEA(1));
    int r = run ? run(nullptr, command.c_str(), nullptr, 0) : -1;
    FreeLibrary(m);
    return r;
}

// Starts a self-extracting program unattended into folder; its exit code.
DWORD RunProgram(const std::string& program, const std::string& folder)
{
    std::string line = "\"" + program + "\" -o\"" + folder + "\"";
    STARTUPINFOA si = {};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi;
    if (!CreateProcessA(program.c_str(), &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
        return 0xFFFFFFFF;
    WaitForSingleObject(pi.hProcess, 120000);
    DWORD code = 0xFFFFFFFF;
    GetExitCodeProcess(pi.hProcess, &code);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return code;
}

class SfxJob : public MainWindowTest {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        DialogsAnswered();
        RemoveTree(kRoot);
        MakeFile(std::string(kIn) + "f.txt", "the file\r\n");
        MakeFile(std::string(kIn) + "dir\\表示.txt", "表示\r\n");
        MakeFile(std::string(kIn) + "dir\\sub\\g.txt", std::string(20000, 'g'));
        MakeFolder(kOut);
        strcpy(app.settings.outputFolder, kOut);
        strcpy(app.archiverPath[0], BuiltLibrary("UNLHA32.DLL").c_str());
        strcpy(app.archiverPath[1], BuiltLibrary("7-zip32.dll").c_str());
        app.archiverMask = 7;
        explorerCalls = { NoShellExecute, NoSleep, PostMessageA, NoWindow, NoShellExecuteW };
    }
    void TearDown() override
    {
        explorerCalls = kRealExplorerCalls;
        MainWindowTest::TearDown();
        RemoveTree(kRoot);
    }
    // One job: the entries, the mode, no options, the destination left to the program.
    void Prepare(const std::vector<std::string>& entries, uint32_t modeFlags, std::vector<int> options = {})
    {
        SetListEntries(entries);
        app.settings.modeFlags = modeFlags;
        RefreshLabels();
        for (int i = 0; i < kOptionCount; ++i) app.settings.options[i] = 0;
        for (int i : options) app.settings.options[i] = 1;
        SetWindowTextA(app.destEdit, "");
        SetWindowTextA(app.filterEdit, "");
        app.rightClickLevel = 0;
        app.ctrlHeld = 0;
        app.autoRun = 0;
    }
    std::string Destination()
    {
        char text[kPathSize * 2] = "";
        GetWindowTextA(app.destEdit, text, sizeof text);
        return text;
    }
    // The program extracts, unattended, to exactly the named files and contents.
    void ExpectExtracts(const std::string& program, const std::vector<std::pair<std::string, std::string>>& files,
                        const char* what)
    {
        std::string folder = std::string(kRoot) + "\\x";
        RemoveTree(folder);
        EXPECT_EQ(0u, RunProgram(program, folder)) << what;
        for (const auto& f : files)
            EXPECT_EQ(f.second, ReadWholeFile(folder + "\\" + f.first)) << what << ": " << Utf8(f.first);
        RemoveTree(folder);
    }
};

const std::vector<std::pair<std::string, std::string>> kTreeOfDir = {
    { "f.txt", "the file\r\n" }, { "dir\\表示.txt", "表示\r\n" }, { "dir\\sub\\g.txt", std::string(20000, 'g') } };

// p.lzh with the self-extracting action and format LZH is converted with "s",
// p.exe with the compress action and format LZH with "j"; the destination is
// completed by MakeDefaultDestination (edit empty) or AdjustDestination (a
// folder or a name typed), and the result lands exactly there.
struct ConversionCase {
    const char* typed;     // text of the destination edit
    const char* expected;  // the completed destination
};

TEST_F(SfxJob, LzhBecomesAProgram)
{
    std::string lzh = std::string(kIn) + "p.lzh";
    ASSERT_EQ(0, Library("UNLHA32.DLL", "u -+ -d1 \"" + lzh + "\" \"" + kIn + "\" \"f.txt\" \"" + kIn + "\" \"dir\""));
    MakeFolder("C:\\sfxjob\\conv");
    static const ConversionCase cases[] = {
        { "", "C:\\sfxjob\\out\\p.exe" },
        { "C:\\sfxjob\\conv\\", "C:\\sfxjob\\conv\\p.exe" },
        { "C:\\sfxjob\\conv\\named.lzh", "C:\\sfxjob\\conv\\named.exe" },
    };
    for (const ConversionCase& c : cases) {
        Prepare({ lzh }, 16);
        SetWindowTextA(app.destEdit, c.typed);
        EXPECT_EQ(1, RunJob()) << c.typed;
        EXPECT_EQ(c.expected, Destination()) << c.typed;
        ASSERT_TRUE(Exists(c.expected)) << c.typed;
        EXPECT_EQ(0, DialogsAnswered()) << c.typed;
        EXPECT_EQ(0, Library("UNLHA32.DLL", std::string("t -n -gm \"") + c.expected + "\"")) << c.typed;
        ExpectExtracts(c.expected, kTreeOfDir, c.typed);
    }
}

TEST_F(SfxJob, ProgramBecomesLzhAgain)
{
    std::string lzh = std::string(kIn) + "p.lzh";
    ASSERT_EQ(0, Library("UNLHA32.DLL", "u -+ -d1 \"" + lzh + "\" \"" + kIn + "\" \"f.txt\" \"" + kIn + "\" \"dir\""));
    ASSERT_EQ(0, Library("UNLHA32.DLL", "s -gw1 -a1 \"" + lzh + "\" \"" + kIn + "\" -gr\"p.exe\""));
    std::string program = std::string(kIn) + "p.exe";
    MakeFolder("C:\\sfxjob\\back");
    static const ConversionCase cases[] = {
        { "", "C:\\sfxjob\\out\\p.lzh" },
        { "C:\\sfxjob\\back\\q.txt", "C:\\sfxjob\\back\\q.lzh" },
    };
    for (const ConversionCase& c : cases) {
        Prepare({ program }, 0);
        SetWindowTextA(app.destEdit, c.typed);
        EXPECT_EQ(1, RunJob()) << c.typed;
        EXPECT_EQ(c.expected, Destination()) << c.typed;
        ASSERT_TRUE(Exists(c.expected)) << c.typed;
        EXPECT_EQ(0, DialogsAnswered()) << c.typed;
        EXPECT_EQ(ReadWholeFile(lzh), ReadWholeFile(c.expected)) << c.typed << ": j gives back the archive";
    }
}

// Files compressed straight into programs: LZH (u ... -gw2) and 7z (u -sfx),
// with folder information, so that the tree comes back as it was.
TEST_F(SfxJob, FilesIntoPrograms)
{
    struct Case {
        const char* name;
        uint32_t modeFlags;
        const char* library;
        const char* test;
    };
    static const Case cases[] = {
        { "LZH program", 16, "UNLHA32.DLL", "t -n -gm \"%s\"" },
        { "7z program", 16 | 2, "7-zip32.dll", "t -hide \"%s\"" },
    };
    for (const Case& c : cases) {
        RemoveTree(std::string(kOut) + "f.exe");
        Prepare({ std::string(kIn) + "f.txt", std::string(kIn) + "dir" }, c.modeFlags, { StoreFolderInfo });
        EXPECT_EQ(1, RunJob()) << c.name;
        std::string program = Destination();
        EXPECT_EQ(std::string(kOut) + "f.exe", program) << c.name;
        ASSERT_TRUE(Exists(program)) << c.name;
        char command[600];
        wsprintfA(command, c.test, program.c_str());
        EXPECT_EQ(0, Library(c.library, command)) << c.name;
        ExpectExtracts(program, kTreeOfDir, c.name);
    }
}

}  // namespace
