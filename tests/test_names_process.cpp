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
    explicit Started(const std::wstring& arguments)
    {
        std::wstring line = L"\"C:\\qbnamesproc\\Quorbel.exe\"" + arguments;
        std::vector<wchar_t> text(line.begin(), line.end());
        text.push_back(0);
        STARTUPINFOW si = {};
        si.cb = sizeof si;
        ForgetEarlierClicks();
        EXPECT_TRUE(CreateProcessW(L"C:\\qbnamesproc\\Quorbel.exe", text.data(), nullptr, nullptr, FALSE, 0, nullptr,
                                   kFolderW, &si, &pi));
    }
    HWND Wait()
    {
        for (int waited = 0; waited < 15000 && !window; waited += 50) {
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
    for (int waited = 0; waited < 10000; waited += 50) {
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
    Started second(Arguments());
    DWORD code = STILL_ACTIVE;
    if (WaitForSingleObject(second.pi.hProcess, 15000) == WAIT_OBJECT_0) GetExitCodeProcess(second.pi.hProcess, &code);
    EXPECT_EQ(0u, code) << "the second start ended after the hand-off";
    EXPECT_EQ(Joined(Expected()), Joined(ListOf(window)));
    RemoveWideTree(L"C:\\qbnamesproc");
}
