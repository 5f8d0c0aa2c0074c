// The state file between real processes: what one run of Quorbel.exe leaves
// (settings, both edits, both histories, the list) comes back in the next,
// and one command-line argument that names a work file opens it instead.
#include "tests/support/testsupport.h"
#include "tests/support/findwindow.h"
#include "ui/resource.h"
#include <string.h>

namespace {

const char kFolder[] = "C:\\qbwfp\\";
const char kStateFile[] = "C:\\qbwfp\\Quorbel.QBQ";

// Quorbel.exe and the recording libraries (which it needs to start) in kFolder.
void Install()
{
    RemoveTree("C:\\qbwfp");
    MakeFolder("C:\\qbwfp");
    std::string built = TestProgramFolder() + "..\\bin\\Quorbel.exe";
    ASSERT_TRUE(CopyFileA(built.c_str(), (std::string(kFolder) + "Quorbel.exe").c_str(), FALSE)) << built;
    std::string rec = TestProgramFolder() + "recording\\";
    CopyFileA((rec + "UNLHA32.DLL").c_str(), (std::string(kFolder) + "UNLHA32.DLL").c_str(), FALSE);
    CopyFileA((rec + "7-zip32.dll").c_str(), (std::string(kFolder) + "7-zip32.dll").c_str(), FALSE);
}

struct Running {
    PROCESS_INFORMATION pi = {};
    HWND window = nullptr;
};

// Starts Quorbel.exe with the given arguments and waits for its visible window.
Running Start(const std::string& arguments)
{
    Running r;
    std::string line = "\"" + std::string(kFolder) + "Quorbel.exe\"" + (arguments.empty() ? "" : " " + arguments);
    std::vector<char> buffer(line.begin(), line.end());
    buffer.push_back(0);
    STARTUPINFOA si = {};
    si.cb = sizeof si;
    std::string exe = std::string(kFolder) + "Quorbel.exe";
    ForgetEarlierClicks();
    if (!CreateProcessA(exe.c_str(), buffer.data(), nullptr, nullptr, FALSE, 0, nullptr, kFolder, &si, &r.pi)) {
        ADD_FAILURE() << "cannot start " << exe;
        return r;
    }
    r.window = WaitForTopWindow(r.pi.dwProcessId, "R.T.ProgQuorbel");
    EXPECT_TRUE(r.window != nullptr) << line;
    if (r.window) SendMessageA(r.window, WM_NULL, 0, 0);
    return r;
}

// Closes the window as the close box does and waits for the process to end.
void Close(Running& r)
{
    if (r.window) PostMessageA(r.window, WM_CLOSE, 0, 0);
    if (r.pi.hProcess) {
        if (WaitForSingleObject(r.pi.hProcess, 20000) != WAIT_OBJECT_0) {
            ADD_FAILURE() << "Quorbel did not end";
            TerminateProcess(r.pi.hProcess, 1);
        }
        CloseHandle(r.pi.hProcess);
        CloseHandle(r.pi.hThread);
    }
    r = Running();
}

HWND Combo(HWND main, int i) { return GetDlgItem(main, IDC_DESTCOMBO + i); }
HWND Edit(HWND main, int i) { return GetWindow(Combo(main, i), GW_CHILD); }

std::string Text(HWND window)
{
    char text[1024] = "";
    SendMessageA(window, WM_GETTEXT, sizeof text, (LPARAM)text);
    return text;
}

// The items of a list box or combo of the other process. Asked for in
// Unicode: Wine hands an ANSI caller the Unicode text of another process's
// LB_GETTEXT and CB_GETLBTEXT unconverted.
std::vector<std::string> Items(HWND control, bool list)
{
    std::vector<std::string> items;
    int n = (int)SendMessageW(control, list ? LB_GETCOUNT : CB_GETCOUNT, 0, 0);
    for (int i = 0; i < n; ++i) {
        WCHAR wide[1024] = L"";
        SendMessageW(control, list ? LB_GETTEXT : CB_GETLBTEXT, i, (LPARAM)wide);
        char text[2048] = "";
        WideCharToMultiByte(932, 0, wide, -1, text, sizeof text, nullptr, nullptr);
        items.push_back(text);
    }
    return items;
}

const std::vector<std::string> kDestHistory = { "C:\\履歴\\1.lzh", "\\\\srv\\共有" };
const std::vector<std::string> kFilterHistory = { "*.c", "*" };
const std::vector<std::string> kList = { "C:\\入力\\表.txt", "C:\\入力\\フォルダ" };

TEST(StateFileProcess, EverythingComesBackAfterARestartAndAWorkFileOpensByArgument)
{
    Install();
    // First run: no state file yet. The lists are filled, the window moved and
    // one option toggled, as a user would.
    Running first = Start("");
    ASSERT_TRUE(first.window != nullptr);
    HWND w = first.window;
    SendMessageA(Edit(w, 0), WM_SETTEXT, 0, (LPARAM)"C:\\出力\\結果.lzh");
    SendMessageA(Edit(w, 1), WM_SETTEXT, 0, (LPARAM)"*.txt");
    for (const std::string& e : kDestHistory) SendMessageA(Combo(w, 0), CB_ADDSTRING, 0, (LPARAM)e.c_str());
    for (const std::string& e : kFilterHistory) SendMessageA(Combo(w, 1), CB_ADDSTRING, 0, (LPARAM)e.c_str());
    HWND list = GetDlgItem(w, IDC_FILELIST);
    for (const std::string& e : kList) SendMessageA(list, LB_ADDSTRING, 0, (LPARAM)e.c_str());
    SetWindowPos(w, nullptr, 150, 120, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    PostMessageA(w, WM_COMMAND, IDM_OPTION_FIRST + HighCompression, 0);
    SendMessageA(w, WM_NULL, 0, 0);
    Close(first);

    std::string state = ReadWholeFile(kStateFile);
    ASSERT_GT(state.size(), 600u);
    EXPECT_EQ(0, state.compare(0, 16, std::string("R.T.ProgQuorbel\0", 16)));
    int32_t option = 0;
    memcpy(&option, &state[16 + 16 + 4 * HighCompression], 4);
    EXPECT_EQ(1, option);
    EXPECT_STREQ("C:\\qbwfp\\", &state[16 + 64]);  // the work folder: the program's folder
    EXPECT_EQ(std::string("StartList\0", 10), state.substr(600, 10));

    // Second run: everything is back.
    Running second = Start("");
    ASSERT_TRUE(second.window != nullptr);
    w = second.window;
    EXPECT_EQ("C:\\出力\\結果.lzh", Text(Edit(w, 0)));
    EXPECT_EQ("*.txt", Text(Edit(w, 1)));
    EXPECT_EQ(Joined(kDestHistory), Joined(Items(Combo(w, 0), false)));
    EXPECT_EQ(Joined(kFilterHistory), Joined(Items(Combo(w, 1), false)));
    EXPECT_EQ(Joined(kList), Joined(Items(GetDlgItem(w, IDC_FILELIST), true)));
    RECT r;
    GetWindowRect(w, &r);
    EXPECT_EQ(150, r.left);
    EXPECT_EQ(120, r.top);
    EXPECT_EQ("  Quorbel", Text(w));
    Close(second);
    // Nothing changed in between, so the second run wrote the same bytes.
    EXPECT_EQ(state, ReadWholeFile(kStateFile));

    // One argument that names a work file, with and without ".QBQ": that file
    // is opened instead of the state file, and the state file is not written.
    MakeFolder("C:\\qbwfp\\w");
    static const char kSections[] = "\0C:\\job\\h\0EndOfList\0*.job\0EndOfList\0C:\\job\\entry\0EndOfList";
    MakeFile("C:\\qbwfp\\w\\job.QBQ", state.substr(0, 610) + std::string(kSections, sizeof kSections));
    for (const char* argument : { "C:\\qbwfp\\w\\job", "C:\\qbwfp\\w\\job.QBQ" }) {
        Running job = Start(argument);
        ASSERT_TRUE(job.window != nullptr) << argument;
        w = job.window;
        EXPECT_EQ("  Quorbel  job", Text(w)) << argument;
        EXPECT_EQ("*.job", Text(Edit(w, 1))) << argument;
        EXPECT_EQ(Joined({ "C:\\job\\h" }), Joined(Items(Combo(w, 0), false))) << argument;
        EXPECT_EQ(Joined({}), Joined(Items(Combo(w, 1), false))) << argument;
        EXPECT_EQ(Joined({ "C:\\job\\entry" }), Joined(Items(GetDlgItem(w, IDC_FILELIST), true))) << argument;
        Close(job);
        EXPECT_EQ(state, ReadWholeFile(kStateFile)) << argument;
    }
    RemoveTree("C:\\qbwfp");
}

}  // namespace
