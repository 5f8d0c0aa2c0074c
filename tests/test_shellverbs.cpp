// Explorer's right-click verbs: the keys written for the user, exactly those
// removed again, the settings item that switches them, and the verb invoked
// on two files giving one window with both in its list.
#include "tests/support/testsupport.h"
#include "tests/support/findwindow.h"
#include "job/shellverbs.h"
#include "ui/dispatch.h"
#include "ui/resource.h"
#include <string.h>

namespace {

const wchar_t kProgram[] = L"C:\\qbverbs\\プログラム\\Quorbel.exe";

bool KeyExists(const std::wstring& path)
{
    HKEY key;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    RegCloseKey(key);
    return true;
}

std::wstring Text(const std::wstring& path, const wchar_t* name)
{
    wchar_t value[512] = L"";
    DWORD bytes = sizeof value - sizeof(wchar_t);
    HKEY key;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return L"(no key)";
    DWORD type = 0;
    LONG r = RegQueryValueExW(key, name, nullptr, &type, (BYTE*)value, &bytes);
    RegCloseKey(key);
    return r == ERROR_SUCCESS && type == REG_SZ ? value : L"(no value)";
}

std::string Narrow(const std::wstring& w)
{
    char text[1024] = "";
    WideCharToMultiByte(CP_UTF8, 0, w.c_str(), -1, text, sizeof text, nullptr, nullptr);
    return text;
}

class ShellVerbs : public ::testing::Test {
protected:
    void SetUp() override { RemoveShellVerbs(); }
    void TearDown() override { RemoveShellVerbs(); }
};

TEST_F(ShellVerbs, RegisteringWritesEachVerbAndRemovingTakesExactlyThoseAway)
{
    // A verb of another program beside ours stays, and so does its parent.
    const std::wstring other = L"Software\\Classes\\*\\shell\\OtherTool";
    HKEY key;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_CURRENT_USER, other.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr,
                                             &key, nullptr));
    RegCloseKey(key);
    const bool associationsBefore = KeyExists(L"Software\\Classes\\SystemFileAssociations");

    EXPECT_EQ(0, ShellVerbsRegistered());
    ASSERT_EQ(1, RegisterShellVerbs(kProgram));
    EXPECT_EQ(1, ShellVerbsRegistered());
    const std::wstring command = std::wstring(L"\"") + kProgram + L"\" \"%1\"";
    for (int i = 0; i < kShellVerbKeyCount; ++i) {
        const std::wstring verb = kShellVerbKeys[i];
        const bool extract = verb.find(L"Quorbel.Extract") != std::wstring::npos;
        EXPECT_EQ(extract ? L"Quorbel で解凍" : L"Quorbel で圧縮", Text(verb, nullptr)) << Narrow(verb);
        EXPECT_EQ(command, Text(verb + L"\\command", nullptr)) << Narrow(verb);
        EXPECT_EQ(std::wstring(L"\"") + kProgram + L"\",0", Text(verb, L"Icon")) << Narrow(verb);
    }
    // A second registration over the first changes nothing.
    ASSERT_EQ(1, RegisterShellVerbs(kProgram));

    EXPECT_EQ(1, RemoveShellVerbs());
    EXPECT_EQ(0, ShellVerbsRegistered());
    for (int i = 0; i < kShellVerbKeyCount; ++i)
        EXPECT_FALSE(KeyExists(kShellVerbKeys[i])) << Narrow(kShellVerbKeys[i]);
    EXPECT_TRUE(KeyExists(other)) << "another program's verb was removed";
    EXPECT_EQ(associationsBefore, KeyExists(L"Software\\Classes\\SystemFileAssociations"))
        << "the parents made for the verbs go with them, and only those";
    EXPECT_FALSE(KeyExists(L"Software\\Classes\\Directory\\shell")) << "an empty parent was left";
    RegDeleteKeyW(HKEY_CURRENT_USER, other.c_str());
    EXPECT_EQ(1, RemoveShellVerbs()) << "removing what is not there";
}

class ShellVerbsMenu : public MainWindowTest {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        RemoveShellVerbs();
    }
    void TearDown() override
    {
        RemoveShellVerbs();
        MainWindowTest::TearDown();
    }
};

TEST_F(ShellVerbsMenu, TheSettingsItemSwitchesTheVerbsAndShowsTheirState)
{
    auto checked = [] {
        SendMessageA(app.mainWindow, WM_INITMENUPOPUP, (WPARAM)app.settingsMenu, 2);
        return (GetMenuState(app.settingsMenu, IDM_SHELLVERBS, MF_BYCOMMAND) & MF_CHECKED) != 0;
    };
    EXPECT_FALSE(checked());
    HandleCommand(IDM_SHELLVERBS);
    EXPECT_EQ(1, ShellVerbsRegistered());
    EXPECT_TRUE(checked());
    // The command names the program that registered (here the test program).
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    EXPECT_EQ(std::wstring(L"\"") + self + L"\" \"%1\"", Text(std::wstring(kShellVerbKeys[0]) + L"\\command", nullptr));
    HandleCommand(IDM_SHELLVERBS);
    EXPECT_EQ(0, ShellVerbsRegistered());
    EXPECT_FALSE(checked());
}


// Explorer starts the verb's command once for each selected file; the second
// start hands its path to the first one's window.
TEST_F(ShellVerbs, TheVerbOnTwoFilesGivesOneWindowWithBoth)
{
    const std::string folder = "C:\\qbverbs\\";
    RemoveTree("C:\\qbverbs");
    MakeFolder("C:\\qbverbs");
    const std::string quorbel = TestProgramFolder() + "..\\bin\\Quorbel.exe";
    ASSERT_TRUE(CopyFileA(quorbel.c_str(), (folder + "Quorbel.exe").c_str(), FALSE)) << quorbel;
    const std::string recording = TestProgramFolder() + "recording\\";
    for (const char* name : { "UNLHA32.DLL", "7-zip32.dll" })
        CopyFileA((recording + name).c_str(), (folder + name).c_str(), FALSE);
    MakeFile("C:\\qbverbs\\a.txt", "a");
    MakeFile("C:\\qbverbs\\b.txt", "b");
    ASSERT_EQ(1, RegisterShellVerbs(L"C:\\qbverbs\\Quorbel.exe"));

    // Explorer runs the registered command once for each selected item, "%1"
    // replaced by the item's path. Wine's ShellExecuteEx does not read the
    // verbs of "*" (it runs the .txt itself and fails with 193), so the test
    // runs the command from the registry as Explorer does.
    const std::wstring command = Text(std::wstring(kShellVerbKeys[0]) + L"\\command", nullptr);
    auto invoke = [&command](const wchar_t* file) {
        std::wstring line = command;
        size_t at = line.find(L"%1");
        EXPECT_NE(std::wstring::npos, at) << Narrow(line);
        if (at == std::wstring::npos) return (HANDLE) nullptr;
        line.replace(at, 2, file);
        STARTUPINFOW si = {};
        si.cb = sizeof si;
        PROCESS_INFORMATION pi = {};
        std::vector<wchar_t> writable(line.begin(), line.end());
        writable.push_back(0);
        ForgetEarlierClicks();
        EXPECT_TRUE(CreateProcessW(nullptr, writable.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
            << Narrow(line);
        if (pi.hThread) CloseHandle(pi.hThread);
        return pi.hProcess;
    };
    HANDLE first = invoke(L"C:\\qbverbs\\a.txt");
    ASSERT_TRUE(first != nullptr);
    HWND window = WaitForTopWindow(GetProcessId(first), "R.T.ProgQuorbel");
    ASSERT_TRUE(window != nullptr) << DescribeDesktop(first);
    // Explorer's second start comes when the first window is up and idle.
    ASSERT_TRUE(WaitUntilIdle(first, window)) << "the first start does not answer";
    HANDLE second = invoke(L"C:\\qbverbs\\b.txt");
    ASSERT_TRUE(second != nullptr);
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(second, 60000)) << "the second start did not end";
    CloseHandle(second);

    // The first start answers the hand-off before it adds the path.
    EXPECT_EQ((std::vector<std::string>{ "C:\\qbverbs\\a.txt", "C:\\qbverbs\\b.txt" }), WaitForListEntries(window, 2));
    PostMessageA(window, WM_CLOSE, 0, 0);
    if (WaitForSingleObject(first, 10000) != WAIT_OBJECT_0) TerminateProcess(first, 1);
    CloseHandle(first);
    RemoveTree("C:\\qbverbs");
}

}  // namespace
