// Names outside CP932 on the command line of real starts of Quorbel.exe: the
// list shows the real names, a second start hands them to the first, and the
// job sends them to the library without the UTF-8 entry by their short names
// and to the one with it by their real names.
#include "tests/support/testsupport.h"
#include "tests/support/findwindow.h"
#include "ui/resource.h"
#include <string.h>

namespace {

const wchar_t kFolderW[] = L"C:\\qbnamesproc\\";
const char kFolder[] = "C:\\qbnamesproc\\";

// Names of the table of test_names that a command line can carry.
const wchar_t* const kFiles[] = { L"Café.txt", L"한글.txt", L"😀.png", L"𠮷野家.txt", L"①.txt", L"ソ.txt",
                                  L"Ordner-é\\f.txt" };

std::wstring InPath(const wchar_t* file) { return std::wstring(kFolderW) + L"in\\" + file; }

// Quorbel.exe with one build of the recording libraries beside it.
void Install(bool utf8)
{
    RemoveWideTree(L"C:\\qbnamesproc");
    CreateDirectoryW(L"C:\\qbnamesproc", nullptr);
    std::string built = TestProgramFolder() + "..\\bin\\Quorbel.exe";
    ASSERT_TRUE(CopyFileA(built.c_str(), (std::string(kFolder) + "Quorbel.exe").c_str(), FALSE));
    std::string rec = TestProgramFolder() + (utf8 ? "recording-utf8\\" : "recording\\");
    for (const char* name : { "UNLHA32.DLL", "7-zip32.dll" })
        ASSERT_TRUE(CopyFileA((rec + name).c_str(), (std::string(kFolder) + name).c_str(), FALSE));
    for (const wchar_t* f : kFiles) ASSERT_TRUE(MakeWideFile(InPath(f))) << Utf8Of(InPath(f));
}

struct Started {
    PROCESS_INFORMATION pi = {};
    HWND window = nullptr;
    explicit Started(const std::wstring& arguments, const std::wstring& program = L"C:\\qbnamesproc\\Quorbel.exe")
    {
        std::wstring line = L"\"" + program + L"\"" + arguments;
        std::vector<wchar_t> text(line.begin(), line.end());
        text.push_back(0);
        STARTUPINFOW si = {};
        si.cb = sizeof si;
        ForgetEarlierClicks();
        EXPECT_TRUE(CreateProcessW(program.c_str(), text.data(), nullptr, nullptr, FALSE, 0, nullptr, kFolderW, &si, &pi));
    }
    // A Wine program's start on a loaded machine can take many seconds.
    HWND Wait()
    {
        for (int waited = 0; waited < 60000 && !window; waited += 50) {
            window = FindWindowExA(nullptr, nullptr, "R.T.ProgQuorbel", nullptr);
            DWORD pid = 0;
            if (window) GetWindowThreadProcessId(window, &pid);
            if (window && (pid != pi.dwProcessId || !IsWindowVisible(window))) window = nullptr;
            if (!window) Sleep(50);
        }
        return window;
    }
    ~Started()
    {
        if (!pi.hProcess) return;
        if (window) PostMessageA(window, WM_CLOSE, 0, 0);
        if (WaitForSingleObject(pi.hProcess, 10000) != WAIT_OBJECT_0) TerminateProcess(pi.hProcess, 1);
        CloseHandle(pi.hProcess);
        CloseHandle(pi.hThread);
    }
};

std::vector<std::wstring> ListOf(HWND mainWindow)
{
    std::vector<std::wstring> entries;
    HWND list = GetDlgItem(mainWindow, IDC_FILELIST);
    int n = (int)SendMessageW(list, LB_GETCOUNT, 0, 0);
    for (int i = 0; i < n; ++i) {
        wchar_t wide[300] = L"";
        SendMessageW(list, LB_GETTEXT, i, (LPARAM)wide);
        entries.push_back(wide);
    }
    return entries;
}

std::string Joined(const std::vector<std::wstring>& v)
{
    std::string s;
    for (const std::wstring& w : v) s += "[" + Utf8Of(w) + "]";
    return s;
}

std::wstring Arguments()
{
    std::wstring line;
    for (const wchar_t* f : kFiles) line += L" \"" + InPath(f) + L"\"";
    return line;
}

std::vector<std::wstring> Expected()
{
    std::vector<std::wstring> v;
    for (const wchar_t* f : kFiles) v.push_back(InPath(f));
    return v;
}

std::string LogText(const std::string& log)
{
    for (int waited = 0; waited < 60000; waited += 50) {
        if (Exists(log)) return ReadWholeFile(log);
        Sleep(50);
    }
    return std::string();
}

}  // namespace

// The command line: the list shows the real names, and the job's command
// holds the files named, in the form each library takes.
TEST(NamesProcess, CommandLineNamesReachTheListAndTheCommand)
{
    for (bool utf8 : { false, true }) {
        SCOPED_TRACE(utf8 ? "UTF-8 library" : "CP932 library");
        Install(utf8);
        const std::string log = std::string(kFolder) + "log.txt";
        SetEnvironmentVariableA("QB_RECORD_LOG", log.c_str());
        SetEnvironmentVariableA("QB_RECORD_CREATE", "0");
        Started program(Arguments());
        HWND window = program.Wait();
        ASSERT_TRUE(window != nullptr);
        EXPECT_EQ(Joined(Expected()), Joined(ListOf(window)));
        PostMessageA(window, WM_COMMAND, IDC_EXECUTE, 0);
        const std::string line = LogText(log);
        std::string expected;
        for (const wchar_t* f : kFiles) expected += " \"" + (utf8 ? Utf8Of(InPath(f)) : ShortFormOf(InPath(f))) + "\"";
        expected += "\n";
        ASSERT_GE(line.size(), expected.size()) << Utf8(line);
        const std::string tail = line.substr(line.size() - expected.size());
        if (utf8) EXPECT_EQ(expected, tail);
        else EXPECT_EQ(Utf8(expected), Utf8(tail));
        EXPECT_EQ(0u, line.find(utf8 ? "UNLHA32.DLL UTF-8\t" : "UNLHA32.DLL\t")) << Utf8(line);
    }
    SetEnvironmentVariableA("QB_RECORD_LOG", nullptr);
    RemoveWideTree(L"C:\\qbnamesproc");
}

// A second start hands its names to the first, which shows them as they are.
TEST(NamesProcess, SecondStartHandsTheNamesOver)
{
    Install(false);
    Started first(L"");
    HWND window = first.Wait();
    ASSERT_TRUE(window != nullptr);
    // A running instance that has ended its start answers the hand-off at once.
    ASSERT_TRUE(WaitUntilIdle(first.pi.hProcess, window)) << "the first start does not answer";
    Started second(Arguments());
    DWORD code = STILL_ACTIVE;
    if (WaitForSingleObject(second.pi.hProcess, 60000) == WAIT_OBJECT_0) GetExitCodeProcess(second.pi.hProcess, &code);
    EXPECT_EQ(0u, code) << "the second start ended after the hand-off";
    // The first start answers before it adds the names.
    std::vector<std::wstring> got = ListOf(window);
    for (int waited = 0; waited < 30000 && got.size() < Expected().size(); waited += 50, got = ListOf(window)) Sleep(50);
    EXPECT_EQ(Joined(Expected()), Joined(got));
    RemoveWideTree(L"C:\\qbnamesproc");
}

namespace {

// A program folder whose own name CP932 lacks, with Quorbel.exe and the
// build's real libraries (or the recording ones) beside it.
const wchar_t kProgramFolder[] = L"C:\\qbnamesproc\\Prog-é\\";

std::wstring Wide(const std::string& cp932)
{
    wchar_t wide[MAX_PATH] = L"";
    MultiByteToWideChar(932, 0, cp932.c_str(), -1, wide, MAX_PATH);
    return wide;
}

bool InstallInProgramFolder(const std::string& libraries)
{
    RemoveWideTree(L"C:\\qbnamesproc");
    CreateDirectoryW(L"C:\\qbnamesproc", nullptr);
    CreateDirectoryW(kProgramFolder, nullptr);
    const std::wstring folder = kProgramFolder;
    bool ok = CopyFileW(Wide(TestProgramFolder() + "..\\bin\\Quorbel.exe").c_str(), (folder + L"Quorbel.exe").c_str(),
                        FALSE) != FALSE;
    for (const char* name : { "UNLHA32.DLL", "7-zip32.dll" })
        ok = ok && CopyFileW(Wide(libraries + name).c_str(), (folder + Wide(name)).c_str(), FALSE);
    return ok;
}

// A state file of the program: the settings block with the mode and the
// output folder, and empty histories and list.
std::string StateFile(uint32_t modeFlags, const char* outputFolder, const char* destination)
{
    SettingsBlock settings = {};
    settings.windowRect[2] = 400;
    settings.windowRect[3] = 300;
    settings.modeFlags = modeFlags;
    strcpy(settings.workFolder, "C:\\qbnamesproc\\");
    strcpy(settings.outputFolder, outputFolder);
    std::string bytes("R.T.ProgQuorbel", 16);
    bytes.append((const char*)&settings, sizeof settings);
    bytes += std::string("StartList", 10) + destination + std::string(1, '\0') + std::string("EndOfList", 10)
           + std::string(1, '\0') + std::string("EndOfList", 10) + std::string("EndOfList", 10);
    return bytes;
}

std::string ReadWide(const std::wstring& path)
{
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return "<none>";
    std::string bytes(1 << 16, '\0');
    DWORD n = 0;
    ReadFile(file, &bytes[0], (DWORD)bytes.size(), &n, nullptr);
    CloseHandle(file);
    bytes.resize(n);
    return bytes;
}

bool WriteWide(const std::wstring& path, const std::string& bytes)
{
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD n = 0;
    WriteFile(file, bytes.data(), (DWORD)bytes.size(), &n, nullptr);
    CloseHandle(file);
    return n == bytes.size();
}

HWND DestinationEdit(HWND mainWindow)
{
    return FindWindowExW(GetDlgItem(mainWindow, IDC_DESTCOMBO), nullptr, L"Edit", nullptr);
}

std::wstring TextOf(HWND window)
{
    wchar_t text[600] = L"";
    SendMessageTimeoutW(window, WM_GETTEXT, 600, (LPARAM)text, SMTO_ABORTIFHUNG, 10000, nullptr);
    return text;
}

// Closes the program and waits for its end (the state file is written by then).
void Close(Started& program)
{
    PostMessageA(program.window, WM_CLOSE, 0, 0);
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(program.pi.hProcess, 15000));
    program.window = nullptr;
}

}  // namespace

// In a program folder whose name CP932 lacks, the libraries beside the
// program are found and the state file beside it is read and written by its
// real path; its contents keep their CP932 layout.
TEST(NamesProcess, StateFileBesideAProgramInAFolderCp932Lacks)
{
    ASSERT_TRUE(InstallInProgramFolder(TestProgramFolder() + "recording\\"));
    const std::wstring state = std::wstring(kProgramFolder) + L"Quorbel.QBQ";
    ASSERT_TRUE(WriteWide(state, StateFile(1, "C:\\qbnamesproc\\", "C:\\qbnamesproc\\read.zip")));
    {
        Started program(L"", std::wstring(kProgramFolder) + L"Quorbel.exe");
        HWND window = program.Wait();
        ASSERT_TRUE(window != nullptr) << "the program started and found its libraries";
        EXPECT_EQ("C:\\qbnamesproc\\read.zip", Utf8Of(TextOf(DestinationEdit(window)))) << "the state file was read";
        SendMessageTimeoutW(DestinationEdit(window), WM_SETTEXT, 0, (LPARAM)L"C:\\qbnamesproc\\written.zip",
                            SMTO_ABORTIFHUNG, 10000, nullptr);
        Close(program);
    }
    const std::string bytes = ReadWide(state);
    EXPECT_EQ(0u, bytes.find(std::string("R.T.ProgQuorbel", 16))) << "a work file";
    EXPECT_NE(std::string::npos, bytes.find(std::string("StartList", 10) + "C:\\qbnamesproc\\written.zip" + '\0'))
        << "the state file was written beside the program";
    RemoveWideTree(L"C:\\qbnamesproc");
}

// Quorbel.exe with our real libraries makes a self-extracting program of
// files named outside CP932, into a destination CP932 lacks; the program,
// run unattended into a folder, writes the real names with their contents.
TEST(NamesProcess, SelfExtractingProgramOfNamesCp932LacksExtractsThem)
{
    const std::string bin = TestProgramFolder() + "..\\bin\\";
    if (!Exists(bin + "UNLHA32.DLL") || !Exists(bin + "7-zip32.dll")) GTEST_SKIP() << "the libraries are not built";
    struct Row {
        const char* name;
        uint32_t modeFlags;
    };
    const Row rows[] = { { "LZH program", 16 }, { "7z program", 18 } };
    const wchar_t* const files[] = { L"Café.txt", L"한글.txt", L"😀.png" };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        ASSERT_TRUE(InstallInProgramFolder(bin));
        const std::wstring in = L"C:\\qbnamesproc\\in\\";
        std::wstring arguments;
        for (const wchar_t* f : files) {
            ASSERT_TRUE(MakeWideFile(in + f, "content of " + Utf8Of(f)));
            arguments += L" \"" + in + f + L"\"";
        }
        CreateDirectoryW(L"C:\\qbnamesproc\\out", nullptr);
        ASSERT_TRUE(WriteWide(std::wstring(kProgramFolder) + L"Quorbel.QBQ", StateFile(r.modeFlags, "C:\\qbnamesproc\\out\\", "")));
        const std::wstring exe = L"C:\\qbnamesproc\\out\\Séance-자동.exe";
        {
            Started program(arguments, std::wstring(kProgramFolder) + L"Quorbel.exe");
            HWND window = program.Wait();
            ASSERT_TRUE(window != nullptr);
            SendMessageTimeoutW(DestinationEdit(window), WM_SETTEXT, 0, (LPARAM)exe.c_str(), SMTO_ABORTIFHUNG, 10000,
                                nullptr);
            // The library writes the program through a temporary file: once
            // it is there under its name, it is complete.
            PostMessageA(window, WM_COMMAND, IDC_EXECUTE, 0);
            std::string dialog;
            for (int waited = 0; waited < 60000 && GetFileAttributesW(exe.c_str()) == INVALID_FILE_ATTRIBUTES;
                 waited += 50) {
                HWND shown = FindWindowExW(nullptr, nullptr, L"#32770", nullptr);
                DWORD pid = 0;
                if (shown) GetWindowThreadProcessId(shown, &pid);
                if (shown && pid == program.pi.dwProcessId) {
                    HWND text = GetDlgItem(shown, IDC_MESSAGE);
                    if (!text) text = GetDlgItem(shown, 112);
                    dialog = Utf8Of(TextOf(text));
                    break;
                }
                Sleep(50);
            }
            EXPECT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(exe.c_str())) << "the program was made; " << dialog;
            Close(program);
        }
        // The program unattended: -o<folder> and /y.
        const std::wstring into = L"C:\\qbnamesproc\\x";
        std::wstring line = L"\"" + exe + L"\" -o" + into + L" /y";
        std::vector<wchar_t> text(line.begin(), line.end());
        text.push_back(0);
        STARTUPINFOW si = {};
        si.cb = sizeof si;
        PROCESS_INFORMATION pi = {};
        ASSERT_TRUE(CreateProcessW(exe.c_str(), text.data(), nullptr, nullptr, FALSE, 0, nullptr, L"C:\\qbnamesproc",
                                   &si, &pi));
        EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(pi.hProcess, 60000));
        DWORD code = 1;
        GetExitCodeProcess(pi.hProcess, &code);
        CloseHandle(pi.hProcess);
        CloseHandle(pi.hThread);
        EXPECT_EQ(0u, code);
        for (const wchar_t* f : files)
            EXPECT_EQ("content of " + Utf8Of(f), ReadWide(into + L"\\" + f)) << Utf8Of(f) << " on disk";
    }
    RemoveWideTree(L"C:\\qbnamesproc");
}
