// Opening a path in Explorer: the parameter text, and which Explorer window
// showing the same folder is closed after the start. Windows of this test of
// class "CabinetWClass" (some with a "ShellTabWindowClass" child) stand in for
// Explorer's; ShellExecuteA, ShellExecuteW and Sleep go through the seam and
// are recorded. Paths CP932 holds are started exactly as CP932 bytes, by
// either entry; paths with names CP932 lacks by their real (wide) text.
#include "tests/support/testsupport.h"
#include "job/explorer.h"
#include <string.h>

namespace {

std::vector<std::string> calls;   // what the seam saw, in order
// ShellExecute reports success with a value above 32, so 42 stands for a successful start; a test
// that wants a failure sets a value of 32 or less.
INT_PTR shellResult = 42;

// Flattens the call into one string so a whole run can be compared as a list. A null verb or
// folder becomes "-", null parameters become empty brackets, and an owner window adds a word.
// Opening C:\out\p is expected to give "start - EXPLORER [/N, C:\out\p] - 1", since SW_SHOWNORMAL
// is 1.
HINSTANCE WINAPI RecordShellExecute(HWND owner, LPCSTR verb, LPCSTR file, LPCSTR parameters, LPCSTR folder,
                                    INT show)
{
    calls.push_back(std::string("start ") + (owner ? "owner " : "") + (verb ? verb : "-") + " " + file + " [" +
                    (parameters ? parameters : "") + "] " + (folder ? folder : "-") + " " + std::to_string(show));
    return (HINSTANCE)shellResult;
}

// The wide start, recorded in UTF-8.
HINSTANCE WINAPI RecordShellExecuteW(HWND owner, LPCWSTR verb, LPCWSTR file, LPCWSTR parameters, LPCWSTR folder,
                                     INT show)
{
    calls.push_back(std::string("startW ") + (owner ? "owner " : "") + (verb ? Utf8Of(verb) : "-") + " " +
                    Utf8Of(file) + " [" + (parameters ? Utf8Of(parameters) : "") + "] " +
                    (folder ? Utf8Of(folder) : "-") + " " + std::to_string(show));
    return (HINSTANCE)shellResult;
}

// Returns at once, so the tests check the requested delay without waiting for it.
void WINAPI RecordSleep(DWORD milliseconds)
{
    calls.push_back("sleep " + std::to_string(milliseconds));
}

std::vector<HWND> closed;
// Records the message and still posts it for real, so a matched window is destroyed once Pump
// dispatches its WM_CLOSE.
BOOL WINAPI RecordPost(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_CLOSE) closed.push_back(window);
    calls.push_back("post " + std::to_string(message));
    return PostMessageA(window, message, wParam, lParam);
}

struct TestWindow {
    const char* title;   // the window's own text
    const char* tab;     // text of its "ShellTabWindowClass" child, or none
};

struct Case {
    const char* name;
    const char* path;
    std::vector<TestWindow> windows;
    // A null pointer here also means that OpenInExplorer must return 0 and that nothing at all may
    // be recorded.
    const char* parameters;   // expected parameter text, or none when nothing starts
    int closedWindow;         // index of the window that is closed, -1 none
};

// A file is matched by its parent folder and a folder by itself: C:\out\a.lzh closes a window
// titled "out" or "C:\out", while C:\out\p passes over "out" and closes "p". The paths rely on
// what SetUpTestSuite creates; missing.lzh is deliberately not among them.
const Case kCases[] = {
    { "file, window titled by name", "C:\\out\\a.lzh", { { "out", nullptr } },
      "/N, /SELECT,C:\\out\\a.lzh", 0 },
    { "file, tab titled by full path", "C:\\out\\a.lzh", { { "other", "q" }, { "Explorer", "C:\\out" } },
      "/N, /SELECT,C:\\out\\a.lzh", 1 },
    { "file, names compared without case", "C:\\out\\a.lzh", { { "outer", nullptr }, { "OUT", nullptr } },
      "/N, /SELECT,C:\\out\\a.lzh", 1 },
    { "tab text counts, not the window's", "C:\\out\\a.lzh", { { "out", "p" } },
      "/N, /SELECT,C:\\out\\a.lzh", -1 },
    { "file in a root, drive title", "C:\\a.lzh", { { "Data (D:)", nullptr }, { "ローカル ディスク (C:)", nullptr } },
      "/N, /SELECT,C:\\a.lzh", 1 },
    { "file in a root, lower-case letter", "C:\\a.lzh", { { "System (c:)", nullptr } },
      "/N, /SELECT,C:\\a.lzh", 0 },
    { "file in a root, full path title", "C:\\a.lzh", { { "C:\\", nullptr } },
      "/N, /SELECT,C:\\a.lzh", 0 },
    { "folder, window titled by its name", "C:\\out\\p", { { "out", nullptr }, { "p", nullptr } },
      "/N, C:\\out\\p", 1 },
    { "folder with a trailing backslash, by its last name", "C:\\out\\p\\", { { "p", nullptr } },
      "/N, C:\\out\\p\\", 0 },
    { "folder with a trailing backslash, full path title", "C:\\out\\p\\", { { "C:\\OUT\\P", nullptr } },
      "/N, C:\\out\\p\\", 0 },
    { "no Explorer window open", "C:\\out\\a.lzh", {}, "/N, /SELECT,C:\\out\\a.lzh", -1 },
    { "window without text is passed over", "C:\\out\\p", { { "", nullptr } }, "/N, C:\\out\\p", -1 },
    { "missing path starts nothing", "C:\\out\\missing.lzh", { { "out", nullptr } }, nullptr, -1 },
};

// Rows with names CP932 lacks: the path, window titles and parameter text
// are real (UTF-16) texts.
struct RealWindow {
    const wchar_t* title;
    const wchar_t* tab;
};

struct RealCase {
    const char* name;
    const wchar_t* path;
    std::vector<RealWindow> windows;
    const wchar_t* parameters;   // expected parameter text of the wide start, or none
    int closedWindow;
};

const RealCase kRealCases[] = {
    { "file in a folder CP932 lacks, window titled by its name", L"C:\\out\\Séance-자동\\a.lzh",
      { { L"Séance-자동", nullptr } }, L"/N, /SELECT,C:\\out\\Séance-자동\\a.lzh", 0 },
    { "a look-alike title is not the folder", L"C:\\out\\Séance-자동\\a.lzh",
      { { L"Seance-??", nullptr }, { L"S?ance-??", nullptr }, { L"Séance-자동", nullptr } },
      L"/N, /SELECT,C:\\out\\Séance-자동\\a.lzh", 2 },
    { "tab titled by the full real path", L"C:\\out\\Séance-자동\\a.lzh",
      { { L"Explorer", L"C:\\out\\Séance-자동" } }, L"/N, /SELECT,C:\\out\\Séance-자동\\a.lzh", 0 },
    { "folder CP932 lacks", L"C:\\out\\Séance-자동", { { L"out", nullptr }, { L"Séance-자동", nullptr } },
      L"/N, C:\\out\\Séance-자동", 1 },
    { "folder CP932 lacks with a trailing backslash", L"C:\\out\\Séance-자동\\",
      { { L"Séance-자동", nullptr } }, L"/N, C:\\out\\Séance-자동\\", 0 },
    { "file named with a surrogate pair", L"C:\\out\\Café-😀.lzh", { { L"out", nullptr } },
      L"/N, /SELECT,C:\\out\\Café-😀.lzh", 0 },
    { "no Explorer window open", L"C:\\out\\Séance-자동\\a.lzh", {},
      L"/N, /SELECT,C:\\out\\Séance-자동\\a.lzh", -1 },
    { "missing path starts nothing", L"C:\\out\\Séance-자동\\missing.lzh", { { L"Séance-자동", nullptr } },
      nullptr, -1 },
};

LRESULT CALLBACK PlainProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProcW(window, message, wParam, lParam);
}

class ExplorerHandOff : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Unicode classes, so that titles CP932 lacks are kept as they are.
        WNDCLASSW wc = {};
        wc.lpfnWndProc = PlainProc;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.lpszClassName = L"CabinetWClass";
        RegisterClassW(&wc);
        wc.lpszClassName = L"ShellTabWindowClass";
        RegisterClassW(&wc);
        wc.lpszClassName = L"NotExplorer";
        RegisterClassW(&wc);
        RemoveWideTree(L"C:\\out");
        ASSERT_TRUE(MakeFile("C:\\out\\a.lzh"));
        ASSERT_TRUE(MakeFolder("C:\\out\\p"));
        ASSERT_TRUE(MakeFile("C:\\a.lzh"));
        for (const wchar_t* file : { L"C:\\out\\Séance-자동\\a.lzh", L"C:\\out\\Café-😀.lzh" })
            ASSERT_TRUE(MakeWideFile(file)) << Utf8Of(file);
    }
    static void TearDownTestSuite()
    {
        RemoveWideTree(L"C:\\out");
        RemoveTree("C:\\a.lzh");
    }
    void SetUp() override
    {
        calls.clear();
        closed.clear();
        shellResult = 42;
        explorerCalls.shellExecute = RecordShellExecute;
        explorerCalls.shellExecuteW = RecordShellExecuteW;
        explorerCalls.sleep = RecordSleep;
        explorerCalls.postMessage = RecordPost;
    }
    void TearDown() override
    {
        explorerCalls = kRealExplorerCalls;
        DestroyTestWindows();
    }
    void DestroyTestWindows()
    {
        for (HWND w : windows)
            if (IsWindow(w)) DestroyWindow(w);
        windows.clear();
    }
    // Creates the windows in order; FindWindowExA then delivers the last one
    // first, so they are created in reverse to be found in table order.
    std::vector<HWND> MakeWindows(const std::vector<TestWindow>& table)
    {
        std::vector<HWND> made(table.size());
        for (size_t k = table.size(); k-- > 0;) {
            HWND w = CreateWindowExA(0, "CabinetWClass", table[k].title, WS_OVERLAPPEDWINDOW, 0, 0, 200, 100,
                                     nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
            if (table[k].tab)
                CreateWindowExA(0, "ShellTabWindowClass", table[k].tab, WS_CHILD, 0, 0, 10, 10, w, nullptr,
                                GetModuleHandleA(nullptr), nullptr);
            made[k] = w;
            windows.push_back(w);
        }
        return made;
    }
    std::vector<HWND> MakeRealWindows(const std::vector<RealWindow>& table)
    {
        std::vector<HWND> made(table.size());
        for (size_t k = table.size(); k-- > 0;) {
            HWND w = CreateWindowExW(0, L"CabinetWClass", table[k].title, WS_OVERLAPPEDWINDOW, 0, 0, 200, 100,
                                     nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
            if (table[k].tab)
                CreateWindowExW(0, L"ShellTabWindowClass", table[k].tab, WS_CHILD, 0, 0, 10, 10, w, nullptr,
                                GetModuleHandleA(nullptr), nullptr);
            made[k] = w;
            windows.push_back(w);
        }
        return made;
    }
    // The recorded calls for a start with `start` and the close of a window.
    static std::vector<std::string> Expected(const std::string& start, bool closes)
    {
        std::vector<std::string> expected{ start };
        if (closes) {
            expected.push_back("sleep 272");
            expected.push_back("post " + std::to_string(WM_CLOSE));
        }
        return expected;
    }
    void ExpectClosed(const std::vector<HWND>& made, int closedWindow)
    {
        Pump();
        for (size_t k = 0; k < made.size(); ++k)
            EXPECT_EQ((int)k != closedWindow, IsWindow(made[k]) != 0) << "window " << k;
        if (closedWindow >= 0) {
            ASSERT_EQ(1u, closed.size());
            EXPECT_EQ(made[closedWindow], closed[0]) << "WM_CLOSE goes to the top-level window, not its tab";
        }
    }
    void Pump()
    {
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
    }
    std::vector<HWND> windows;
};

TEST_F(ExplorerHandOff, PartCases)
{
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // SetUp runs once for the whole table, so each row has to clear the records itself.
        calls.clear();
        closed.clear();
        std::vector<HWND> made = MakeWindows(c.windows);
        char path[kPathSize];
        strcpy(path, c.path);

        int result = OpenInExplorer(path);

        EXPECT_STREQ(c.path, path) << "the path is unchanged afterwards";
        // Comparing whole lists fixes the order too: start, then the 272 ms sleep, then WM_CLOSE.
        // Without a matching window, the start must be the only entry, with no sleep.
        std::vector<std::string> expected;
        if (c.parameters) {
            expected.push_back(std::string("start - EXPLORER [") + c.parameters + "] - " +
                               std::to_string(SW_SHOWNORMAL));
            if (c.closedWindow >= 0) {
                expected.push_back("sleep 272");
                expected.push_back("post " + std::to_string(WM_CLOSE));
            }
        }
        EXPECT_EQ(c.parameters ? 1 : 0, result);
        EXPECT_EQ(expected, calls);
        Pump();
        for (size_t k = 0; k < made.size(); ++k) {
            // The index is cast to int so that -1 matches no window and every one must survive.
            bool shouldClose = (int)k == c.closedWindow;
            EXPECT_EQ(!shouldClose, IsWindow(made[k]) != 0) << "window " << k << " titled " << Utf8(c.windows[k].title);
        }
        if (c.closedWindow >= 0) {
            // The assertion ends the test when the count is wrong, so closed[0] below is never
            // read from an empty vector.
            ASSERT_EQ(1u, closed.size());
            EXPECT_EQ(made[c.closedWindow], closed[0]) << "WM_CLOSE goes to the top-level window, not its tab";
        }
        // A window left over from this row could match the next row's path and be closed in place
        // of the expected one.
        DestroyTestWindows();
    }
}

// A real path that CP932 holds is started exactly as the CP932 entry starts
// it: the same bytes through ShellExecuteA, the same window closed.
TEST_F(ExplorerHandOff, RealPathsCp932HoldsStartAsCp932Bytes)
{
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        calls.clear();
        closed.clear();
        std::vector<HWND> made = MakeWindows(c.windows);
        wchar_t real[kPathSize];
        ASSERT_GT(MultiByteToWideChar(932, MB_ERR_INVALID_CHARS, c.path, -1, real, kPathSize), 0);

        int result = OpenRealInExplorer(real);

        EXPECT_EQ(c.parameters ? 1 : 0, result);
        std::vector<std::string> expected;
        if (c.parameters)
            expected = Expected(std::string("start - EXPLORER [") + c.parameters + "] - " + std::to_string(SW_SHOWNORMAL),
                                c.closedWindow >= 0);
        EXPECT_EQ(expected, calls);
        ExpectClosed(made, c.closedWindow);
        DestroyTestWindows();
    }
}

// A path with names CP932 lacks goes to Explorer whole through the wide
// start, and the window that shows its folder by its real name is closed.
TEST_F(ExplorerHandOff, RealPathsCp932LacksStartByTheirRealText)
{
    for (const RealCase& c : kRealCases) {
        SCOPED_TRACE(c.name);
        calls.clear();
        closed.clear();
        std::vector<HWND> made = MakeRealWindows(c.windows);

        int result = OpenRealInExplorer(c.path, "");

        EXPECT_EQ(c.parameters ? 1 : 0, result);
        std::vector<std::string> expected;
        if (c.parameters)
            expected = Expected("startW - EXPLORER [" + Utf8Of(c.parameters) + "] - " + std::to_string(SW_SHOWNORMAL),
                                c.closedWindow >= 0);
        EXPECT_EQ(expected, calls);
        ExpectClosed(made, c.closedWindow);
        DestroyTestWindows();
    }
}

// Only windows of Explorer's class count, and only the first that matches.
TEST_F(ExplorerHandOff, FirstMatchingExplorerWindowOnly)
{
    HWND stranger = CreateWindowExA(0, "NotExplorer", "out", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100, nullptr, nullptr,
                                    GetModuleHandleA(nullptr), nullptr);
    // Added by hand because MakeWindows did not create it; TearDown then destroys it with the
    // others.
    windows.push_back(stranger);
    // Both titles match equally, so only the search order decides: made[0] is created last and
    // found first.
    std::vector<HWND> made = MakeWindows({ { "out", nullptr }, { "out", nullptr } });
    char path[] = "C:\\out\\a.lzh";
    EXPECT_EQ(1, OpenInExplorer(path));
    Pump();
    EXPECT_TRUE(IsWindow(stranger));
    ASSERT_EQ(1u, closed.size());
    EXPECT_EQ(made[0], closed[0]);
    EXPECT_TRUE(IsWindow(made[1]));
}

// A failed start returns 0 and leaves the old window open.
TEST_F(ExplorerHandOff, FailedStartClosesNothing)
{
    // At 32 or below, ShellExecute's result means failure.
    shellResult = 2;
    std::vector<HWND> made = MakeWindows({ { "out", nullptr } });
    char path[] = "C:\\out\\a.lzh";
    EXPECT_EQ(0, OpenInExplorer(path));
    // Dispatches any WM_CLOSE that was posted, so the IsWindow check would notice a window closed
    // despite the failed start.
    Pump();
    EXPECT_TRUE(IsWindow(made[0]));
    EXPECT_TRUE(closed.empty());
    EXPECT_STREQ("C:\\out\\a.lzh", path);
}

}  // namespace
