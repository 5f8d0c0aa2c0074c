// Start-up: the command-line split, the argument threshold, the code page, the
// hand-off receiver and the library search.
#include "tests/support/testsupport.h"
#include "app/startup.h"
#include "job/archivers.h"
#include "util/pathtext.h"
#include <string.h>

TEST(CodePage, AnsiCodePageIs932)
{
    EXPECT_EQ(932u, GetACP());
}

struct SplitCase {
    const char* line;
    int ok;
    const char* programPath;  // from the path's start up to and including "EXE"
    const char* argText;
};

static const SplitCase kSplitCases[] = {
    { "C:\\prog\\Quorbel.exe", 1, "C:\\prog\\Quorbel.exe", "" },
    { "C:\\prog\\Quorbel", 0, nullptr, nullptr },
    { "\"C:\\Prog Files\\Quorbel.EXE\" \"C:\\a.lzh\"", 1, "C:\\Prog Files\\Quorbel.EXE", "\"C:\\a.lzh\"" },
    { "C:\\x.exe\\Quorbel.eXe C:\\a", 1, "C:\\x.exe\\Quorbel.eXe", "C:\\a" },
    { "C:\\prog.exe C:\\a b", 1, "C:\\prog.exe", "C:\\a b" },
    { "C:\\prog.exe\"C:\\a", 1, "C:\\prog.exe", "C:\\a" },
    { "C:\\prog.ex", 0, nullptr, nullptr },
    { "", 0, nullptr, nullptr },
    { "\"", 0, nullptr, nullptr },
    { "C:\\表示.exe  two", 1, "C:\\表示.exe", " two" },
};

TEST(CommandLine, SplitTable)
{
    for (const SplitCase& c : kSplitCases) {
        char line[260];
        strcpy(line, c.line);
        char *path = nullptr, *ext = nullptr, *args = nullptr;
        int ok = SplitCommandLine(line, &path, &ext, &args);
        ASSERT_EQ(c.ok, ok) << "line: " << Utf8(c.line);
        if (!ok) continue;
        EXPECT_EQ(std::string(c.programPath), std::string(path, ext + 3 - path)) << "line: " << Utf8(c.line);
        EXPECT_EQ(0, _strnicmp(ext, "EXE", 3));
        EXPECT_STREQ(c.argText, args) << "line: " << Utf8(c.line);
    }
}

TEST(CommandLine, OneToFiveBytesCountAsNoArguments)
{
    for (int n = 0; n <= 5; ++n) EXPECT_FALSE(ArgumentsPresent(n)) << n;
    EXPECT_TRUE(ArgumentsPresent(6));
    EXPECT_TRUE(ArgumentsPresent(10));
}

class HandOff : public MainWindowTest {};

TEST_F(HandOff, TextWithoutTerminatorIsReadOnlyUpToCbData)
{
    // Bytes after cbData must never be read: they hold a path that would be added.
    char data[] = "C:\\in\\a.txtC:\\in\\b.txt";
    COPYDATASTRUCT cds = { 0, 11, data };
    EXPECT_EQ(1, ReceiveHandOff(app.mainWindow, &cds));
    std::vector<std::string> entries = ListEntries();
    for (const std::string& e : entries) EXPECT_EQ(std::string::npos, e.find("b.txt")) << e;

    COPYDATASTRUCT empty = { 0, 0, data };
    EXPECT_EQ(1, ReceiveHandOff(app.mainWindow, &empty));
    COPYDATASTRUCT none = { 0, 0, nullptr };
    EXPECT_EQ(1, ReceiveHandOff(app.mainWindow, &none));
}

TEST(LibrarySearch, CurrentFolderIsNotSearchedButTheProgramFolderIs)
{
    // A recording UNLHA32.DLL in the current folder must not be found; one
    // beside the program must be, by its full path.
    std::string here = TestProgramFolder();
    std::string planted = "C:\\qbplant\\";
    MakeFolder(planted);
    CopyFileA((here + "recording\\UNLHA32.DLL").c_str(), (planted + "UNLHA32.DLL").c_str(), FALSE);
    CopyFileA((here + "recording\\7-zip32.dll").c_str(), (here + "7-zip32.dll").c_str(), FALSE);
    DeleteFileA((here + "UNLHA32.DLL").c_str());
    SetCurrentDirectoryA(planted.c_str());

    ResetAppState();
    RestrictLibrarySearch();
    unsigned mask = FindArchivers();
    EXPECT_EQ(6u, mask) << "the planted UNLHA32.DLL in the current folder was found";
    EXPECT_EQ(0, _stricmp((here + "7-zip32.dll").c_str(), app.archiverPath[1])) << app.archiverPath[1];
    EXPECT_EQ(0, app.archiverPath[0][0]);

    SetCurrentDirectoryA(here.c_str());
    DeleteFileA((here + "7-zip32.dll").c_str());
    RemoveTree("C:\\qbplant");
}

// A window of its own that counts the application messages it gets.
static int appMessages;
static LRESULT CALLBACK CountingProc(HWND w, UINT m, WPARAM wp, LPARAM lp)
{
    if (m >= WM_APP && m <= WM_APP + 15) {
        ++appMessages;
        PostQuitMessage(0);
    }
    return DefWindowProcA(w, m, wp, lp);
}

TEST(MessageLoop, QuitFoundWhileDrainingEndsWithoutTheApplicationMessage)
{
    WNDCLASSA wc = {};
    wc.lpfnWndProc = CountingProc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "QbCountingWindow";
    RegisterClassA(&wc);
    ResetAppState();
    app.mainWindow = CreateWindowExA(0, wc.lpszClassName, "", 0, 0, 0, 10, 10, nullptr, nullptr, wc.hInstance, nullptr);
    appMessages = 0;
    // A thread message with no window gets the main window; it arrives after
    // the quit only when the drain lets it through.
    PostThreadMessageA(GetCurrentThreadId(), WM_APP + 4, 33636, 0);
    PostQuitMessage(0);
    RunMessageLoop();
    EXPECT_EQ(0, appMessages);

    // Without a quit pending, the thread message reaches the main window.
    PostThreadMessageA(GetCurrentThreadId(), WM_APP + 4, 33636, 0);
    RunMessageLoop();
    EXPECT_EQ(1, appMessages);
    DestroyWindow(app.mainWindow);
}
