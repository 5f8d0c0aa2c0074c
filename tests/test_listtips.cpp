// List tips: the tip texts for files and folders (times set by the test), the
// folder walk with its Shift stop, its length and link limits, and the mouse
// moves over the list (drag selection, caret, tool registration).
#include "tests/support/testsupport.h"
#include "lists/listtips.h"
#include "ui/dispatch.h"
#include "ui/resource.h"
#include "util/pathtext.h"
#include <string.h>

namespace {

const char kRoot[] = "C:\\qbtips";

// Sets a file's or folder's last-write time from a local time.
bool SetLocalWriteTime(const std::string& path, WORD year, WORD month, WORD day, WORD hour, WORD minute,
                       WORD second, WORD milliseconds)
{
    SYSTEMTIME local = {};
    local.wYear = year;
    local.wMonth = month;
    local.wDay = day;
    local.wHour = hour;
    local.wMinute = minute;
    local.wSecond = second;
    local.wMilliseconds = milliseconds;
    FILETIME localTime, utc;
    if (!SystemTimeToFileTime(&local, &localTime) || !LocalFileTimeToFileTime(&localTime, &utc)) return false;
    HANDLE h = CreateFileA(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    BOOL ok = SetFileTime(h, nullptr, nullptr, &utc);
    CloseHandle(h);
    return ok != 0;
}

std::string TipFor(const std::string& path)
{
    char buffer[kMessageSize];
    strcpy(buffer, path.c_str());
    memset(app.tipText, '#', sizeof app.tipText);
    EXPECT_EQ(1, FormatFileTip(buffer));
    return std::string(app.tipText);
}

// Starts a Unix program (Wine runs Unix executables given by their Z: path)
// and waits for it; false when it cannot be started. Its exit code does not
// come through, so callers check its effect.
bool RunUnix(const char* program, const std::string& arguments)
{
    std::string line = std::string(program) + " " + arguments;
    std::vector<char> text(line.begin(), line.end());
    text.push_back(0);
    std::string file = std::string("Z:") + program;
    for (char& ch : file)
        if (ch == '/') ch = '\\';
    STARTUPINFOA si = {};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi;
    if (!CreateProcessA(file.c_str(), text.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
        return false;
    WaitForSingleObject(pi.hProcess, 10000);
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
    return true;
}

// The second line of a tip for a size text of ten columns.
const char kLine1[] = "更新 2024年 3月05日 14:07:09.123\r\n";

class ListTipText : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetAppState();
        RemoveLink();
        RemoveTree(kRoot);
        ASSERT_TRUE(MakeFolder(kRoot));
    }
    void TearDown() override
    {
        RemoveLink();
        RemoveTree(kRoot);
    }
    // The Unix link of the link test, left by an interrupted run: removing the
    // tree through it would reach the folders it points to.
    static std::string LinkPath()
    {
        char prefix[MAX_PATH] = "";
        if (!GetEnvironmentVariableA("WINEPREFIX", prefix, sizeof prefix)) return std::string();
        return std::string(prefix) + "/drive_c/qbtips/l/sub/up";
    }
    static void RemoveLink()
    {
        if (!Exists("C:\\qbtips\\l\\sub\\up")) return;
        RunUnix("/bin/rm", LinkPath());
        for (int i = 0; i < 100 && Exists("C:\\qbtips\\l\\sub\\up"); ++i) Sleep(20);
    }
};

TEST_F(ListTipText, FileOfTheExample)
{
    std::string path = std::string(kRoot) + "\\big.bin";
    ASSERT_TRUE(MakeFile(path, std::string(1234567, 'q')));
    ASSERT_TRUE(SetLocalWriteTime(path, 2024, 3, 5, 14, 7, 9, 123));
    EXPECT_EQ(Utf8(std::string(kLine1) + "サイズ  1,234,567 バイト"), Utf8(TipFor(path)));
}

struct FolderCase {
    const char* name;
    std::vector<std::pair<std::string, std::string>> files;   // relative path, content
    std::vector<std::string> folders;                         // relative, possibly empty
    bool shift;
    const char* sizeAndCounts;   // the second line after "サイズ "
};

const FolderCase kFolderCases[] = {
    { "empty folder", {}, {}, false, "         0 バイト   0/ 0" },
    { "three files and two in a subfolder",
      { { "a", "1" }, { "b", "22" }, { "c", "333" }, { "sub\\d", "4444" }, { "sub\\e", "55555" } }, {}, false,
      "        15 バイト   5/ 1" },
    { "empty subfolders at two depths", { { "x\\y\\f", "123456789012" } }, { "x\\z", "w" }, false,
      "        12 バイト   1/ 4" },
    { "Shift held stops at once", { { "a", "1" }, { "sub\\d", "4444" } }, {}, true, "        x0 バイト   0/ 0" },
};

TEST_F(ListTipText, Folders)
{
    for (const FolderCase& c : kFolderCases) {
        SCOPED_TRACE(c.name);
        std::string folder = std::string(kRoot) + "\\f";
        RemoveTree(folder);
        ASSERT_TRUE(MakeFolder(folder));
        for (const auto& f : c.files) ASSERT_TRUE(MakeFile(folder + "\\" + f.first, f.second));
        for (const auto& d : c.folders) ASSERT_TRUE(MakeFolder(folder + "\\" + d));
        ASSERT_TRUE(SetLocalWriteTime(folder, 2024, 3, 5, 14, 7, 9, 123));
        std::string tip;
        if (c.shift) {
            KeysHeld shift({ VK_SHIFT });
            tip = TipFor(folder);
        } else {
            tip = TipFor(folder);
        }
        GetAsyncKeyState(VK_SHIFT);
        EXPECT_EQ(Utf8(std::string(kLine1) + "サイズ " + c.sizeAndCounts), Utf8(tip));
    }
}

TEST_F(ListTipText, DeletedFileIsNotAvailable)
{
    std::string path = std::string(kRoot) + "\\gone.txt";
    ASSERT_TRUE(MakeFile(path));
    ASSERT_TRUE(DeleteFileA(path.c_str()));
    EXPECT_EQ("NA.", TipFor(path));
    EXPECT_EQ("NA.", TipFor("not a path at all"));
}

// The walk adds to the tally it is given and reports completion.
TEST_F(ListTipText, WalkAddsToTheTally)
{
    ASSERT_TRUE(MakeFile(std::string(kRoot) + "\\a", "12"));
    ASSERT_TRUE(MakeFile(std::string(kRoot) + "\\s\\b", "345"));
    char path[kPathSize];
    strcpy(path, kRoot);
    FolderTally tally = { 10, 20, 30 };
    EXPECT_EQ(1, CountFolderContents(path, path + strlen(path), &tally));
    EXPECT_EQ(12u, tally.files);
    EXPECT_EQ(21u, tally.folders);
    EXPECT_EQ(35u, tally.bytes);
}

// A subfolder whose search pattern would pass 259 bytes is counted but not
// searched; the path buffer is never written past that length.
TEST_F(ListTipText, DeepPathsAreSkipped)
{
    // C:\qbtips\d\<name> is 257 bytes: its pattern (259) fits; the folder
    // "x" inside it (259 bytes, pattern 261) does not.
    std::string base = std::string(kRoot) + "\\d";
    std::string deep = base + "\\" + std::string(257 - base.size() - 1, 'n');
    ASSERT_EQ(257u, deep.size());
    ASSERT_TRUE(MakeFolder(deep));
    ASSERT_TRUE(MakeFile(deep + "\\f", "abc"));   // 259 bytes: counted
    ASSERT_TRUE(MakeFolder(deep + "\\x"));
    std::wstring inside = L"\\\\?\\" + std::wstring(deep.begin(), deep.end()) + L"\\x\\hidden.bin";
    HANDLE h = CreateFileW(inside.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, h) << "a file below the path limit";
    DWORD written;
    WriteFile(h, "12345", 5, &written, nullptr);
    CloseHandle(h);

    char path[kMessageSize];
    memset(path, 0, sizeof path);
    strcpy(path, base.c_str());
    FolderTally tally = {};
    EXPECT_EQ(1, CountFolderContents(path, path + base.size(), &tally));
    EXPECT_EQ(1u, tally.files);
    EXPECT_EQ(2u, tally.folders);
    EXPECT_EQ(3u, tally.bytes);
    for (size_t i = kPathLimit + 1; i < sizeof path; ++i) ASSERT_EQ(0, path[i]) << "byte " << i;

    DeleteFileW(inside.c_str());
}

// A link to a folder is counted as a folder but not followed, so a link back
// to an outer folder does not make the walk go round. Wine shows a Unix
// symbolic link as a reparse point; the test makes one with ln.
TEST_F(ListTipText, LinksAreNotFollowed)
{
    ASSERT_TRUE(MakeFile(std::string(kRoot) + "\\l\\sub\\f", "1234"));
    const std::string link = LinkPath();
    if (link.empty()) GTEST_SKIP() << "no WINEPREFIX";
    DWORD attributes = INVALID_FILE_ATTRIBUTES;
    if (RunUnix("/bin/ln", "-s .. " + link))
        for (int i = 0; i < 100 && attributes == INVALID_FILE_ATTRIBUTES; ++i, Sleep(20))
            attributes = GetFileAttributesA("C:\\qbtips\\l\\sub\\up");
    if (attributes == INVALID_FILE_ATTRIBUTES) GTEST_SKIP() << "cannot make a link with ln";

    char path[kPathSize];
    strcpy(path, "C:\\qbtips\\l");
    FolderTally tally = {};
    const int result = CountFolderContents(path, path + strlen(path), &tally);
    // The link goes before anything can fail: removing the tree through it
    // would reach the folders it points to.
    RemoveLink();
    ASSERT_FALSE(Exists("C:\\qbtips\\l\\sub\\up")) << "the link is gone";

    ASSERT_NE(INVALID_FILE_ATTRIBUTES, attributes);
    EXPECT_NE(0u, attributes & FILE_ATTRIBUTE_REPARSE_POINT);
    EXPECT_EQ(1, result);
    EXPECT_EQ(1u, tally.files);
    EXPECT_EQ(2u, tally.folders);   // sub, and the link up
    EXPECT_EQ(4u, tally.bytes);
}

// The longest text (a five-digit year, a 20-digit size with the stop mark and
// two 10-digit counts) fits tipText whole; a shorter room gets a cut text that
// ends on a character boundary and never runs past the room.
TEST(ListTipBuild, LongestTextAndCuts)
{
    TipFields f = {};
    f.year = 30827; f.month = 12; f.day = 31; f.hour = 23; f.minute = 59; f.second = 59; f.milliseconds = 999;
    f.size = UINT64_MAX;
    f.folder = true;
    f.stopped = true;
    f.files = 4294967295u;
    f.folders = 4294967295u;
    const std::string longest = "更新 30827年12月31日 23:59:59.999\r\nサイズ x18,446,744,073,709,551,615 バイト"
                                " 4294967295/4294967295";
    ASSERT_EQ(98u, longest.size());
    ResetAppState();
    memset(app.title, '#', sizeof app.title);
    EXPECT_EQ(98u, BuildTipText(app.tipText, sizeof app.tipText, f));
    EXPECT_EQ(Utf8(longest), Utf8(app.tipText));
    EXPECT_EQ('#', app.title[0]) << "the field after tipText is untouched";

    for (size_t room : { (size_t)72, (size_t)40, (size_t)6, (size_t)5, (size_t)1 }) {
        char out[128];
        memset(out, '#', sizeof out);
        size_t n = BuildTipText(out, room, f);
        EXPECT_LT(n, room);
        EXPECT_EQ(0, out[n]);
        EXPECT_EQ('#', out[room]) << "room " << room;
        EXPECT_EQ(longest.substr(0, n), std::string(out)) << "room " << room;
        // Not inside a double-byte character: the first 5 bytes are 更新 and a blank.
        if (room == 5) {
            EXPECT_EQ(4u, n);
        }
    }
}

// ---- Mouse moves over the list ---------------------------------------------------------

class ListMouse : public MainWindowTest {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        RemoveTree(kRoot);
        MakeFile(std::string(kRoot) + "\\e0.txt", "abc");
        std::vector<std::string> entries;
        for (int i = 0; i < 8; ++i) entries.push_back(std::string(kRoot) + "\\e" + std::to_string(i) + ".txt");
        SetListEntries(entries);
    }
    void TearDown() override
    {
        MainWindowTest::TearDown();
        RemoveTree(kRoot);
    }
    // The middle of entry k in list coordinates.
    LPARAM PointOf(int k)
    {
        RECT r;
        SendMessageA(app.fileList, LB_GETITEMRECT, k, (LPARAM)&r);
        return MAKELPARAM((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    }
    void Move(int k, WPARAM buttons) { SendMessageA(app.fileList, WM_MOUSEMOVE, buttons, PointOf(k)); }
    int ToolCount() { return (int)SendMessageA(app.tooltip, TTM_GETTOOLCOUNT, 0, 0); }
};

TEST_F(ListMouse, DragWithTheLeftButtonTogglesEachEntryEntered)
{
    SendMessageA(app.fileList, LB_SETSEL, TRUE, 2);   // what the click on entry 2 did
    app.hoverIndex = 2;
    for (int k : { 3, 4, 5 }) Move(k, MK_LBUTTON);
    EXPECT_EQ((std::vector<int>{ 2, 3, 4, 5 }), SelectedIndexes());
    Move(5, MK_LBUTTON);   // still on entry 5: nothing
    EXPECT_EQ((std::vector<int>{ 2, 3, 4, 5 }), SelectedIndexes());
    Move(4, MK_LBUTTON);
    EXPECT_EQ((std::vector<int>{ 2, 3, 5 }), SelectedIndexes());
    EXPECT_EQ(4, app.hoverIndex);
}

TEST_F(ListMouse, RightButtonCarriesTheCaret)
{
    Move(1, MK_RBUTTON);
    Move(6, MK_RBUTTON);
    EXPECT_EQ(6, (int)SendMessageA(app.fileList, LB_GETCARETINDEX, 0, 0));
    EXPECT_TRUE(SelectedIndexes().empty());
}

TEST_F(ListMouse, TipRegisteredForTheEntryUnderThePointer)
{
    app.settings.options[ListTips] = 1;
    Move(0, 0);
    EXPECT_EQ((UINT)TTTOOLINFOA_V2_SIZE, app.toolInfo.cbSize);
    EXPECT_EQ(1, ToolCount());
    EXPECT_EQ(0, strncmp(app.tipText, "更新 ", 5)) << Utf8(app.tipText);
    RECT r;
    SendMessageA(app.fileList, LB_GETITEMRECT, 0, (LPARAM)&r);
    EXPECT_TRUE(EqualRect(&r, &app.toolInfo.rect));

    Move(1, 0);   // a missing file
    EXPECT_STREQ("NA.", app.tipText);
    EXPECT_EQ(1, ToolCount());

    // Below the last entry: the tool goes and no new one comes.
    RECT client;
    GetClientRect(app.fileList, &client);
    SendMessageA(app.fileList, LB_GETITEMRECT, 7, (LPARAM)&r);
    ASSERT_LT(r.bottom + 2, client.bottom) << "the list has room below its entries";
    SendMessageA(app.fileList, WM_MOUSEMOVE, 0, MAKELPARAM(5, client.bottom - 1));
    EXPECT_EQ(0u, app.toolInfo.cbSize);
    EXPECT_EQ(0, ToolCount());
    EXPECT_NE(0, app.hoverIndex & 0x10000);
}

TEST_F(ListMouse, NoTipWithTheOptionClearAndNothingDuringAJob)
{
    app.settings.options[ListTips] = 0;
    strcpy(app.tipText, "unchanged");
    Move(0, 0);
    EXPECT_STREQ("unchanged", app.tipText);
    EXPECT_EQ(0, ToolCount());
    EXPECT_EQ(0, app.hoverIndex);

    app.settings.options[ListTips] = 1;
    app.hoverIndex = -1;
    Move(2, MK_LBUTTON);
    Move(3, 0);
    EXPECT_EQ(-1, app.hoverIndex);
    EXPECT_TRUE(SelectedIndexes().empty());
    EXPECT_STREQ("unchanged", app.tipText);
}

// The tooltip shows the tip after real mouse moves while the option is on,
// and nothing once the option's command has switched it off (TTM_ACTIVATE).
TEST_F(ListMouse, TooltipShowsOnlyWhileActive)
{
    app.settings.options[ListTips] = 0;
    ShowWindow(app.mainWindow, SW_SHOWNOACTIVATE);
    UpdateWindow(app.mainWindow);
    HandleCommand(IDM_OPTION_FIRST + ListTips);
    ASSERT_EQ(1, app.settings.options[ListTips]);
    RECT r;
    SendMessageA(app.fileList, LB_GETITEMRECT, 0, (LPARAM)&r);
    MapWindowPoints(app.fileList, nullptr, (POINT*)&r, 2);
    auto moveOver = [&](int dx) {
        SetCursorPos(r.left + 10 + dx, (r.top + r.bottom) / 2);
        INPUT input = {};
        input.type = INPUT_MOUSE;
        input.mi.dwFlags = MOUSEEVENTF_MOVE;
        input.mi.dx = 1;
        SendInput(1, &input, sizeof input);
    };
    // The first move registers the tool, the next ones start its delay;
    // every move restarts the delay, so the test waits after each.
    bool shown = false;
    for (int i = 0; i < 10 && !shown; ++i) {
        moveOver(i % 3);
        for (int t = 0; t < 10 && !shown; ++t) {
            Pump(40);
            shown = IsWindowVisible(app.tooltip) != 0;
        }
    }
    EXPECT_TRUE(shown) << "the tip came up";
    char text[128] = "";
    GetWindowTextA(app.tooltip, text, sizeof text);
    EXPECT_EQ(0, strncmp(text, "更新 ", 5)) << Utf8(text);

    HandleCommand(IDM_OPTION_FIRST + ListTips);
    ASSERT_EQ(0, app.settings.options[ListTips]);
    Pump(50);
    EXPECT_FALSE(IsWindowVisible(app.tooltip));
    app.hoverIndex = 0x20000;
    for (int i = 0; i < 3; ++i) {
        moveOver(i % 3);
        Pump(300);
        EXPECT_FALSE(IsWindowVisible(app.tooltip)) << "inactive tooltip, move " << i;
    }
    EXPECT_EQ(0, app.hoverIndex) << "the moves were seen";
}

}  // namespace
