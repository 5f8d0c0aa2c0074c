// Opening a path in Explorer: the parameter text, and which Explorer window
// showing the same folder is closed after the start. Windows of this test of
// class "CabinetWClass" (some with a "ShellTabWindowClass" child) stand in for
// Explorer's; ShellExecuteA and Sleep go through the seam and are recorded.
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

// DefWindowProcA answers WM_CLOSE by destroying the window, which is what lets the tests use
// IsWindow to see whether a window was closed.
LRESULT CALLBACK PlainProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProcA(window, message, wParam, lParam);
}

class ExplorerHandOff : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        WNDCLASSA wc = {};
        wc.lpfnWndProc = PlainProc;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.lpszClassName = "CabinetWClass";
        RegisterClassA(&wc);
        wc.lpszClassName = "ShellTabWindowClass";
        RegisterClassA(&wc);
        wc.lpszClassName = "NotExplorer";
        RegisterClassA(&wc);
        // Clears leftovers of an earlier run first, so that the folder holds only what is created
        // below and missing.lzh does not exist.
        RemoveTree("C:\\out");
        ASSERT_TRUE(MakeFile("C:\\out\\a.lzh"));
        ASSERT_TRUE(MakeFolder("C:\\out\\p"));
        ASSERT_TRUE(MakeFile("C:\\a.lzh"));
    }
    static void TearDownTestSuite()
    {
        RemoveTree("C:\\out");
        RemoveTree("C:\\a.lzh");
    }
    void SetUp() override
    {
        calls.clear();
        closed.clear();
        shellResult = 42;
        explorerCalls.shellExecute = RecordShellExecute;
        explorerCalls.sleep = RecordSleep;
        explorerCalls.postMessage = RecordPost;
    }
    void TearDown() override
    {
        // Puts the real functions back so that later tests in the same program do not call these
        // recorders.
        explorerCalls = kRealExplorerCalls;
        DestroyTestWindows();
    }
    void DestroyTestWindows()
    {
        // Windows closed through WM_CLOSE are already gone, hence the IsWindow check. Tab children
        // need no entry of their own because they are destroyed with their parent.
        for (HWND w : windows)
            if (IsWindow(w)) DestroyWindow(w);
        windows.clear();
    }
    // Creates the windows in order; FindWindowExA then delivers the last one
    // first, so they are created in reverse to be found in table order.
    std::vector<HWND> MakeWindows(const std::vector<TestWindow>& table)
    {
        std::vector<HWND> made(table.size());
        // The test comes before the decrement, so an unsigned k is safe to count down: two entries
        // give 1 then 0, and an empty table gives no pass.
        for (size_t k = table.size(); k-- > 0;) {
            HWND w = CreateWindowExA(0, "CabinetWClass", table[k].title, WS_OVERLAPPEDWINDOW, 0, 0, 200, 100,
                                     nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
            if (table[k].tab)
                CreateWindowExA(0, "ShellTabWindowClass", table[k].tab, WS_CHILD, 0, 0, 10, 10, w, nullptr,
                                GetModuleHandleA(nullptr), nullptr);
            // Handles are stored by table index despite the reversed creation, so made[k] belongs
            // to table[k] and closedWindow can index it directly.
            made[k] = w;
            windows.push_back(w);
        }
        return made;
    }
    // Posted messages wait in this thread's queue until dispatched, so IsWindow shows the effect
    // of a WM_CLOSE only after this call. It returns as soon as the queue is empty.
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
