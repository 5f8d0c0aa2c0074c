// Work files and the state file: the byte layout of a written file, reading
// back (settings, edits, histories, list), merging, the work folder rules,
// the start-up argument, and files that are short, broken or too large.
#include "tests/support/testsupport.h"
#include <algorithm>
#include "app/startup.h"
#include "workfile/workfile.h"
#include "workfile/workformat.h"
#include <shlobj.h>
#include <string.h>

namespace {

// The trailing backslash matters: file names are appended directly, FilesIn adds its "*" to it,
// and the tests compare the work folder with this exact text.
const char kDir[] = "C:\\qbwf\\";

// Strings in a work file follow one another with a single zero byte after each, so an empty string
// is just that zero.
std::string Z(const std::string& s) { return s + std::string(1, '\0'); }

// A work file built from the layout: magic, settings block, "StartList", the
// destination and wildcard sections (edit text, then history), the list.
std::string BuildFile(const SettingsBlock& settings, const std::string& destText,
                      const std::vector<std::string>& destHistory, const std::string& filterText,
                      const std::vector<std::string>& filterHistory, const std::vector<std::string>& list)
{
    // The magic has 15 letters and its zero, 16 bytes; with the 584 bytes of settings the data
    // starts at offset 600, the number several tests below rely on.
    std::string f = Z("R.T.ProgQuorbel");
    f.append((const char*)&settings, 584);
    f += Z("StartList");
    f += Z(destText);
    for (const std::string& h : destHistory) f += Z(h);
    f += Z("EndOfList");
    f += Z(filterText);
    for (const std::string& h : filterHistory) f += Z(h);
    f += Z("EndOfList");
    // Empty entries are left out of the list section but written as they are in the histories
    // above, because the two sections are saved by different rules.
    for (const std::string& e : list)
        if (!e.empty()) f += Z(e);
    f += Z("EndOfList");
    return f;
}

// A file with the magic, a settings block and then the given data bytes.
std::string HeadAnd(const SettingsBlock& settings, const std::string& data)
{
    // No "StartList" is added here, so a test can leave it out or supply damaged sections after a
    // valid head.
    std::string f = Z("R.T.ProgQuorbel");
    f.append((const char*)&settings, 584);
    return f + data;
}

// Here c is 0 for the destination and 1 for the wildcards. The edit text is set last, since
// CB_RESETCONTENT can also clear the edit control of a combo box.
void SetHistory(int c, const std::string& edit, const std::vector<std::string>& entries)
{
    SendMessageA(app.combo[c], CB_RESETCONTENT, 0, 0);
    for (const std::string& e : entries) SendMessageA(app.combo[c], CB_ADDSTRING, 0, (LPARAM)e.c_str());
    SetWindowTextA(app.comboEdit[c], edit.c_str());
}

std::string WindowTitle()
{
    char text[256] = "";
    GetWindowTextA(app.mainWindow, text, sizeof text);
    return text;
}

// Files left in a folder (to see that no temporary file stays behind).
std::vector<std::string> FilesIn(const std::string& folder)
{
    // The folder must end with a backslash. A folder that can't be searched gives an empty result,
    // and subfolders are skipped, so tests may create some without changing the count.
    std::vector<std::string> names;
    WIN32_FIND_DATAA fd;
    HANDLE h = FindFirstFileA((folder + "*").c_str(), &fd);
    if (h == INVALID_HANDLE_VALUE) return names;
    do {
        if (!(fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) names.push_back(fd.cFileName);
    } while (FindNextFileA(h, &fd));
    FindClose(h);
    return names;
}

// The fixture gives each test an empty C:\qbwf and both write-failure switches turned off. The
// switches act outside the fixture object, so they are reset again at the end; a test that stops
// at a failed ASSERT would otherwise pass its limit on to the next one.
class WorkFileTest : public MainWindowTest {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        // Files of an earlier run would spoil the tests that count or name what lies in the
        // folder.
        RemoveTree("C:\\qbwf");
        MakeFolder("C:\\qbwf");
        LimitWorkFileWrites(0);
    }
    void TearDown() override
    {
        LimitWorkFileWrites(0);
        RefuseWorkFileTemporaries(0);
        MainWindowTest::TearDown();
    }
    // A full set of lists with Japanese texts.
    void FillEverything()
    {
        // The history and the list both hold an empty entry on purpose: the file keeps the one in
        // the history and drops the one in the list, and reading drops the history's as well.
        SetHistory(0, "C:\\出力\\結果.lzh", { "C:\\出力\\", "\\\\srv\\共有\\a.zip", "", "D:\\表示\\ソ" });
        SetHistory(1, "*.txt", { "*.ソース", "*" });
        SetListEntries({ "C:\\入力\\表.txt", "", "C:\\入力\\フォルダ" });
        app.settings.options[NewestOnTop] = 1;
        app.settings.modeFlags = 2 | kModeSelfExtract;
        strcpy(app.settings.outputFolder, "C:\\出力\\");
    }
    // Only the edits, histories and list are cleared; tests that need blank settings clear those
    // themselves.
    void ClearEverything()
    {
        SetHistory(0, "", {});
        SetHistory(1, "", {});
        SetListEntries({});
    }
};

// ---- Layout --------------------------------------------------------------------

TEST_F(WorkFileTest, WrittenFileEqualsTheLayoutForEmptyAndFullLists)
{
    struct Row { const char* name; bool full; } rows[] = { { "empty", false }, { "全部", true } };
    for (const Row& row : rows) {
        if (row.full) FillEverything(); else ClearEverything();
        // The settings are taken before the call because a successful save sets workFolder to the
        // folder of the file, while the file holds the block as it stood before that.
        SettingsBlock before = app.settings;
        std::string target = std::string(kDir) + row.name + ".QBQ";
        // A longer former file is replaced and leaves nothing behind.
        MakeFile(target, std::string(5000, 'x'));
        // Flags without a read bit mean writing. The extension is already part of the name and
        // must not be added twice.
        ASSERT_EQ(1, TransferWorkFile(target.c_str(), 0)) << row.name;
        std::string expected = row.full
            ? BuildFile(before, "C:\\出力\\結果.lzh", { "C:\\出力\\", "\\\\srv\\共有\\a.zip", "", "D:\\表示\\ソ" },
                        "*.txt", { "*.ソース", "*" }, { "C:\\入力\\表.txt", "C:\\入力\\フォルダ" })
            : BuildFile(before, "", {}, "", {}, {});
        EXPECT_EQ(expected, ReadWholeFile(target)) << row.name;
        EXPECT_STREQ(row.full ? "全部" : "empty", app.workName);
        // A named work file shows up in the title after two spaces, while the state file below
        // gives the bare program name.
        EXPECT_EQ(std::string("  Quorbel  ") + app.workName, WindowTitle());
        EXPECT_STREQ(kDir, app.settings.workFolder);
        EXPECT_EQ(0, app.saveInPlaceBlocked);
    }
    std::vector<std::string> files = FilesIn(kDir);
    // One file for each row and nothing else: a temporary file left behind would make it three.
    EXPECT_EQ(2u, files.size()) << Joined(files);
}

TEST_F(WorkFileTest, StateFileLiesBesideTheProgramAndNamesTheStateQuorbel)
{
    RemoveTree("C:\\qbprog");
    MakeFolder("C:\\qbprog");
    FillEverything();
    SettingsBlock before = app.settings;
    // A null path stands for the state file, which takes the program's path with the extension
    // QBQ.
    ASSERT_EQ(1, TransferWorkFile(nullptr, 0));
    std::string file = ReadWholeFile("C:\\qbprog\\Quorbel.QBQ");
    // Only the head is compared: 16 bytes of magic and 584 of settings make 600.
    EXPECT_EQ(0, file.compare(0, 600, HeadAnd(before, "")));
    EXPECT_STREQ("Quorbel", app.workName);
    EXPECT_EQ("  Quorbel", WindowTitle());
    // The help command writes other letters into the same place: formed afresh.
    memcpy(app.programExt, "chm", 3);
    ClearEverything();
    ASSERT_EQ(1, TransferWorkFile(nullptr, kWorkReadSettings | kWorkReadLists));
    EXPECT_EQ("C:\\出力\\結果.lzh", EditText(0));
    // Reading the state file leaves its later saving allowed; opening a named work file sets this
    // field to 1, as the next test checks.
    EXPECT_EQ(0, app.stateSaveSuppressed);
    RemoveTree("C:\\qbprog");
}

// ---- Round trips and paths ---------------------------------------------------------

TEST_F(WorkFileTest, SettingsEditsHistoriesAndListSurviveByNamePathAndExtension)
{
    FillEverything();
    // The work folder is what the bare name "rt" is resolved against, so it must be set before the
    // file is opened that way.
    strcpy(app.settings.workFolder, kDir);
    app.settings.windowRect[0] = 40;
    app.settings.windowRect[1] = 30;
    SettingsBlock saved = app.settings;
    ASSERT_EQ(1, TransferWorkFile("C:\\qbwf\\rt", 0));
    // Four spellings of one file: a bare name, a full path without extension, and two with it in
    // different letter case.
    const char* opens[] = { "rt", "C:\\qbwf\\rt", "C:\\qbwf\\rt.qbq", "c:\\QBWF\\RT.QBQ" };
    for (const char* open : opens) {
        ClearEverything();
        // With the settings zeroed, the values checked below can only come from the file. The work
        // folder is put back at once, since "rt" needs it to be found.
        memset(&app.settings, 0, sizeof app.settings);
        strcpy(app.settings.workFolder, kDir);
        app.workName[0] = 0;
        ASSERT_EQ(1, TransferWorkFile(open, kWorkReadSettings | kWorkReadLists)) << open;
        bool relative = strchr(open, '\\') == nullptr;
        EXPECT_EQ(0, memcmp(app.settings.options, saved.options, sizeof saved.options)) << open;
        EXPECT_EQ(saved.modeFlags, app.settings.modeFlags) << open;
        EXPECT_STREQ(saved.outputFolder, app.settings.outputFolder) << open;
        EXPECT_EQ("C:\\出力\\結果.lzh", EditText(0)) << open;
        EXPECT_EQ("*.txt", EditText(1)) << open;
        // The empty history entry was written to the file but is dropped on reading, so three of
        // the four entries return.
        EXPECT_EQ(Joined({ "C:\\出力\\", "\\\\srv\\共有\\a.zip", "D:\\表示\\ソ" }), Joined(History(0))) << open;
        EXPECT_EQ(Joined({ "*.ソース", "*" }), Joined(History(1))) << open;
        EXPECT_EQ(Joined({ "C:\\入力\\表.txt", "C:\\入力\\フォルダ" }), Joined(ListEntries())) << open;
        EXPECT_EQ(1, app.stateSaveSuppressed) << open;
        // The name keeps the letters it was opened with, not those of the file on disk: "RT.QBQ"
        // gives "RT".
        EXPECT_STREQ(relative ? "rt" : (strstr(open, "RT") ? "RT" : "rt"), app.workName) << open;
        RECT r;
        GetWindowRect(app.mainWindow, &r);
        // Only a full path moves the window to the stored place.
        if (!relative) {
            EXPECT_EQ(40, r.left) << open;
            EXPECT_EQ(30, r.top) << open;
        } else {
            // A relative open keeps the window where it is and reads its place back.
            EXPECT_EQ(r.left, app.settings.windowRect[0]) << open;
            EXPECT_EQ(r.top, app.settings.windowRect[1]) << open;
        }
        // The window is moved away so that the place left by one round can't satisfy the check of
        // the next.
        SetWindowPos(app.mainWindow, nullptr, 300, 200, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
}

TEST_F(WorkFileTest, PathsAreFormedAndBoundedLikeTheTable)
{
    // The limit counts characters without the terminator. "C:\w\abc.QBQ" has 12 and just fits;
    // "C:\w\abcd" would need 13 and gives an empty result. An extension counts as present in any
    // letter case, and "C:" alone is treated as a relative name. A refused relative path still
    // reports itself as relative.
    struct Row { const char* path; const char* folder; size_t limit; const char* full; int relative; } rows[] = {
        { "C:\\w\\a", "C:\\f\\", 259, "C:\\w\\a.QBQ", 0 },
        { "C:\\w\\a.qbq", "C:\\f\\", 259, "C:\\w\\a.qbq", 0 },
        { "x:\\w\\a.QbQ", "C:\\f\\", 259, "x:\\w\\a.QbQ", 0 },
        { "a", "C:\\f\\", 259, "C:\\f\\a.QBQ", 1 },
        { "\\\\srv\\s\\a", "C:\\f\\", 259, "\\\\srv\\s\\a.QBQ", 0 },
        { "C:\\w\\a.QB", "C:\\f\\", 259, "C:\\w\\a.QB.QBQ", 0 },
        { "C:\\d\\f.txt", "C:\\f\\", 259, "C:\\d\\f.txt.QBQ", 0 },
        { "C:", "C:\\f\\", 259, "C:\\f\\C:.QBQ", 1 },
        { "C:\\w\\abc", "", 12, "C:\\w\\abc.QBQ", 0 },  // exactly at the limit
        { "C:\\w\\abcd", "", 12, "", 0 },              // one past it: refused, not cut
        { "abc", "C:\\f\\", 10, "", 1 },
        { "", "C:\\f\\", 259, "", 0 },
    };
    for (const Row& row : rows) {
        char out[300];
        // The filler shows a write past the end: a result of at most limit characters and its
        // terminator uses indexes 0 to limit, so the byte at limit + 1 must still be 'Z'.
        memset(out, 'Z', sizeof out);
        // A value that is neither 0 nor 1 shows whether the function set the result, even for the
        // empty path.
        int relative = -1;
        size_t n = FormWorkPath(out, row.limit, row.path, row.folder, &relative);
        EXPECT_STREQ(row.full, out) << row.path;
        EXPECT_EQ(strlen(row.full), n) << row.path;
        EXPECT_EQ(row.relative, relative) << row.path;
        EXPECT_EQ('Z', out[row.limit + 1]) << row.path;
    }
}

TEST_F(WorkFileTest, LongNamesAreCutAndLongPathsRefused)
{
    FillEverything();
    // A name of 60 bytes (double-byte characters) is cut to 50 bytes at a
    // character boundary: 51 would split a character.
    std::string name;
    // The file on disk keeps the whole name; only app.workName, used for the title, is cut. The 50
    // bytes kept are 25 whole characters.
    for (int i = 0; i < 30; ++i) name += "表";
    std::string path = std::string(kDir) + name;
    ASSERT_EQ(1, TransferWorkFile(path.c_str(), 0));
    EXPECT_TRUE(Exists(path + ".QBQ"));
    EXPECT_EQ(name.substr(0, 50), std::string(app.workName));
    // Single-byte: exactly 51 bytes kept.
    std::string ascii(70, 'n');
    ASSERT_EQ(1, TransferWorkFile((std::string(kDir) + ascii).c_str(), 0));
    EXPECT_EQ(ascii.substr(0, 51), std::string(app.workName));
    // A joined path past 259 bytes: refused, nothing written, nothing changed.
    strcpy(app.workName, "keep");
    // The folder has 8 characters, so the name gets 259 - 8 - 3 = 248; with ".QBQ" the joined path
    // is 260, one more than allowed.
    std::string longName(259 - strlen(kDir) - 3, 'L');
    // The bare name is joined to the work folder, which the saves above have set to kDir, so both
    // calls meet the same limit, once for writing and once for reading.
    EXPECT_EQ(0, TransferWorkFile(longName.c_str(), 0));
    EXPECT_EQ(0, TransferWorkFile((std::string(kDir) + longName).c_str(), kWorkReadLists));
    EXPECT_STREQ("keep", app.workName);
    std::vector<std::string> files = FilesIn(kDir);
    // The two files are those of the successful saves above.
    EXPECT_EQ(2u, files.size()) << Joined(files);
}

// ---- Reading edge cases ----------------------------------------------------------

TEST_F(WorkFileTest, SectionsAreReadAsTheDataHoldsThem)
{
    std::string entry300(300, 'e');
    // "C:\x" and 130 double-byte characters: byte 259 would split one.
    std::string dbcs = "C:\\x";
    // That makes 4 + 260 = 264 bytes. A cut at 259 would leave 255 bytes for two-byte characters,
    // so the cut falls at 4 + 254 = 258.
    for (int i = 0; i < 130; ++i) dbcs += "表";
    // Each row gives the bytes after the settings and what must come out. Without "StartList" the
    // first string is already the destination text. "EndOfLisX" ends a history too, so the string
    // after it becomes the wildcard text. Histories drop empty entries and repeats in other letter
    // case, while the list keeps an empty entry it finds. Data that stops early leaves the
    // remaining sections empty, and strings after the last marker are ignored.
    struct Row {
        const char* name;
        std::string data;
        std::string dest, filter;
        std::vector<std::string> destHistory, filterHistory, list;
    } rows[] = {
        { "no StartList", Z("d") + Z("C:\\h") + Z("EndOfList") + Z("*.f") + Z("EndOfList") + Z("C:\\x"),
          "d", "*.f", { "C:\\h" }, {}, { "C:\\x" } },
        { "section ends with the data", Z("StartList") + Z("d") + Z("h1") + "h2",
          "d", "", { "h1", "h2" }, {}, {} },
        { "empty and case-duplicate entries", Z("StartList") + Z("") + Z("") + Z("C:\\A") + Z("c:\\a") + Z("")
          + Z("EndOfList") + Z("f") + Z("*") + Z("*") + Z("EndOfList") + Z("") + Z("C:\\l") + Z("EndOfList"),
          "", "f", { "C:\\A" }, { "*" }, { "", "C:\\l" } },
        { "EndOfLis inside a history", Z("StartList") + Z("d") + Z("h1") + Z("EndOfLisX") + Z("h2") + Z("w")
          + Z("EndOfList") + Z("C:\\l") + Z("EndOfList") + Z("C:\\after"),
          "d", "h2", { "h1" }, { "w" }, { "C:\\l" } },
        { "no end markers at all", Z("StartList") + Z("d") + Z("h"), "d", "", { "h" }, {}, {} },
        { "empty data", "", "", "", {}, {}, {} },
        { "long lines are cut", Z("StartList") + Z(entry300) + Z(dbcs) + Z("EndOfList") + Z("") + Z("EndOfList")
          + Z(entry300), entry300.substr(0, 259), "", { dbcs.substr(0, 258) }, {}, { entry300.substr(0, 259) } },
    };
    for (const Row& row : rows) {
        std::string file = std::string(kDir) + "edge.QBQ";
        MakeFile(file, HeadAnd(app.settings, row.data));
        // Old values in each place show that a plain read replaces them, even where the file
        // brings nothing.
        SetHistory(0, "old dest", { "C:\\old" });
        SetHistory(1, "old filter", { "*.old" });
        SetListEntries({ "C:\\oldlist" });
        ASSERT_EQ(1, TransferWorkFile(file.c_str(), kWorkReadLists)) << row.name;
        EXPECT_EQ(row.dest, EditText(0)) << row.name;
        EXPECT_EQ(row.filter, EditText(1)) << row.name;
        EXPECT_EQ(Joined(row.destHistory), Joined(History(0))) << row.name;
        EXPECT_EQ(Joined(row.filterHistory), Joined(History(1))) << row.name;
        EXPECT_EQ(Joined(row.list), Joined(ListEntries())) << row.name;
    }
}

TEST_F(WorkFileTest, FilesThatAreNotWorkFilesAreRefusedWithMessage2)
{
    // The head alone has 600 bytes, so the row cut to 599 misses the smallest possible work file
    // by one.
    std::string good = HeadAnd(app.settings, Z("StartList") + Z("d") + Z("EndOfList"));
    struct Row { const char* name; std::string content; } rows[] = {
        { "empty file", "" },
        { "ten bytes", "R.T.ProgQu" },
        { "599 bytes", good.substr(0, 599) },
        { "other magic", "R.T.ProgOther\0\0\0" + good.substr(16) },
        { "a text file", std::string(700, 'a') },
    };
    for (const Row& row : rows) {
        std::string file = std::string(kDir) + "bad.QBQ";
        MakeFile(file, row.content);
        SetHistory(0, "kept", { "C:\\kept" });
        SetListEntries({ "C:\\kept" });
        // The whole block is compared afterwards, since a refused file must not leave part of its
        // settings behind.
        SettingsBlock before = app.settings;
        app.stateSaveSuppressed = 0;
        DialogSeen seen;
        // The answer has to be arranged before the call, because the message box is shown while
        // TransferWorkFile runs.
        AnswerNextDialog(121, &seen);
        EXPECT_EQ(0, TransferWorkFile(file.c_str(), kWorkReadSettings | kWorkReadLists)) << row.name;
        EXPECT_TRUE(seen.shown) << row.name;
        EXPECT_NE(std::string::npos, seen.message.find(file)) << row.name << ": " << Utf8(seen.message);
        EXPECT_NE(std::string::npos, seen.message.find("ワークファイルではありません")) << row.name;
        EXPECT_EQ("kept", EditText(0)) << row.name;
        EXPECT_EQ(Joined({ "C:\\kept" }), Joined(ListEntries())) << row.name;
        EXPECT_EQ(0, memcmp(&before, &app.settings, sizeof before)) << row.name;
        EXPECT_EQ(0, app.stateSaveSuppressed) << row.name;
    }
    // Bytes 4-7 and 12-15 of the magic are not compared.
    std::string odd = good;
    // What remains to tell the format is "R.T." in bytes 0 to 3 and "Quor" in bytes 8 to 11;
    // "Other" in the row above differs in the second group.
    memcpy(&odd[4], "XXXX", 4);
    memcpy(&odd[12], "YYYY", 4);
    MakeFile(std::string(kDir) + "odd.QBQ", odd);
    EXPECT_EQ(1, TransferWorkFile("C:\\qbwf\\odd", kWorkReadLists));
    EXPECT_EQ("d", EditText(0));
    // A file that does not exist: 0, no message.
    EXPECT_EQ(0, TransferWorkFile("C:\\qbwf\\missing", kWorkReadLists));
}

TEST_F(WorkFileTest, DataTooLargeForMemoryIsRefusedWithoutReading)
{
    // A sparse file of 5 GB: its data fits neither the address space nor 32 bits.
    std::string file = std::string(kDir) + "huge.QBQ";
    MakeFile(file, HeadAnd(app.settings, Z("StartList") + Z("big")));
    HANDLE h = CreateFileA(file.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, h);
    LARGE_INTEGER at;
    // This is 5,368,709,120 bytes. Cut to 32 bits the size would look like 1 GB, so a length check
    // on the low half alone would let the file through.
    at.QuadPart = 5LL << 30;
    bool sized = SetFilePointerEx(h, at, nullptr, FILE_BEGIN) && SetEndOfFile(h);
    CloseHandle(h);
    // A volume that can't hold such a file says nothing about the code, so the test is skipped
    // there instead of failing.
    if (!sized) GTEST_SKIP() << "the file system takes no 5 GB file";
    SetHistory(0, "kept", {});
    DialogSeen seen;
    AnswerNextDialog(121, &seen);
    EXPECT_EQ(0, TransferWorkFile(file.c_str(), kWorkReadSettings | kWorkReadLists));
    EXPECT_TRUE(seen.shown);
    // The former edit text is still there, so the size was checked before the lists were cleared.
    EXPECT_EQ("kept", EditText(0));
    // Without the lists nothing large is read: the settings alone are taken.
    EXPECT_EQ(1, TransferWorkFile(file.c_str(), kWorkReadSettings));
    // The file is deleted here because it may take up its full size on disk.
    DeleteFileA(file.c_str());
}

TEST_F(WorkFileTest, SettingsBlockMovesTheWindowAndSetsItsZOrder)
{
    // The order matters: the first round makes the window topmost, so the second proves that the
    // style is taken away again.
    for (int onTop = 1; onTop >= 0; --onTop) {
        SettingsBlock s = app.settings;
        // The place differs in each round, 124 and then 123, so the window has to move both times.
        s.windowRect[0] = 123 + onTop;
        s.windowRect[1] = 77;
        s.options[AlwaysOnTop] = onTop;
        MakeFile(std::string(kDir) + "z.QBQ", HeadAnd(s, ""));
        ASSERT_EQ(1, TransferWorkFile("C:\\qbwf\\z.QBQ", kWorkReadSettings));
        RECT r;
        GetWindowRect(app.mainWindow, &r);
        EXPECT_EQ(123 + onTop, r.left);
        EXPECT_EQ(77, r.top);
        EXPECT_EQ(onTop != 0, (GetWindowLongA(app.mainWindow, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0) << onTop;
        EXPECT_EQ(onTop, app.settings.options[AlwaysOnTop]);
    }
    // Texts of the block come from outside: they stay terminated.
    SettingsBlock s = app.settings;
    // Both text fields are filled to the last byte, leaving no terminator in the file.
    memset(s.workFolder, 'w', sizeof s.workFolder);
    memset(s.outputFolder, 'o', sizeof s.outputFolder);
    s.options[ListTips] = 7;
    MakeFile(std::string(kDir) + "t.QBQ", HeadAnd(s, ""));
    ASSERT_EQ(1, TransferWorkFile("C:\\qbwf\\t.QBQ", kWorkReadSettings | kWorkMerge));
    // The last byte of the field has been turned into the terminator, which leaves 259 characters.
    // The option stored as 7 comes back as 1, as options are reduced to 0 or 1.
    EXPECT_EQ(259u, strlen(app.settings.outputFolder));
    EXPECT_EQ(1, app.settings.options[ListTips]);
}

// ---- Merging and the work folder ------------------------------------------------

TEST_F(WorkFileTest, MergingKeepsListsNameTitleAndFolderRules)
{
    SettingsBlock stored = app.settings;
    strcpy(stored.workFolder, "C:\\stored\\");
    stored.options[HighCompression] = 1;
    MakeFile(std::string(kDir) + "m.QBQ", BuildFile(stored, "C:\\new", { "C:\\a", "C:\\N" }, "*.n", { "*.n" },
                                                    { "C:\\l2" }));
    // The two rows differ only in the lowest bit, which asks for the settings: 7 merges the lists
    // and takes the settings, 6 merges the lists alone.
    struct Row { uint32_t flags; bool settingsApplied; } rows[] = { { 7, true }, { 6, false } };
    for (const Row& row : rows) {
        // Merging adds to what is there, so the starting state is set up again for each row.
        strcpy(app.settings.workFolder, "C:\\qbwork\\");
        app.settings.options[HighCompression] = 0;
        SetHistory(0, "C:\\mine", { "C:\\A", "C:\\b" });
        SetHistory(1, "*.m", {});
        SetListEntries({ "C:\\l1" });
        strcpy(app.workName, "before");
        SetWindowTextA(app.mainWindow, "  Quorbel  before");
        // 8 is only a marker here: a plain open or save would set the field anew, a merge must not
        // touch it.
        app.saveInPlaceBlocked = 8;
        ASSERT_EQ(1, TransferWorkFile("C:\\qbwf\\m", row.flags)) << row.flags;
        EXPECT_EQ("C:\\mine", EditText(0)) << row.flags;
        EXPECT_EQ("*.m", EditText(1)) << row.flags;
        // "C:\a" is already there in other letters and is not added again; the present spelling
        // stays and only "C:\N" is appended.
        EXPECT_EQ(Joined({ "C:\\A", "C:\\b", "C:\\N" }), Joined(History(0))) << row.flags;
        EXPECT_EQ(Joined({ "*.n" }), Joined(History(1))) << row.flags;
        EXPECT_EQ(Joined({ "C:\\l1", "C:\\l2" }), Joined(ListEntries())) << row.flags;
        EXPECT_STREQ("before", app.workName) << row.flags;
        EXPECT_EQ("  Quorbel  before", WindowTitle()) << row.flags;
        EXPECT_EQ(8, app.saveInPlaceBlocked) << row.flags;
        // With the settings applied the work folder is the one stored in the block, not the folder
        // the file lies in.
        EXPECT_STREQ(row.settingsApplied ? "C:\\stored\\" : "C:\\qbwork\\", app.settings.workFolder) << row.flags;
        EXPECT_EQ(row.settingsApplied ? 1 : 0, app.settings.options[HighCompression]) << row.flags;
    }
}

TEST_F(WorkFileTest, ShiftSaveKeepsTheWorkFolderUnlessItIsTheFilesFolder)
{
    MakeFolder("C:\\qbwf\\other");
    // The rows build on one another, as each starts with the work folder the one before left. The
    // second takes over the new spelling of the same folder, the third moves to "other" because
    // flag 8 is missing, and so the relative name of the fourth is written there.
    struct Row { const char* path; uint32_t flags; const char* folder; int blocked; } rows[] = {
        { "C:\\qbwf\\other\\x", 8, "C:\\qbwf\\", 8 },
        { "C:\\QBWF\\y", 8, "C:\\QBWF\\", 0 },          // the work folder in other letters
        { "C:\\qbwf\\other\\z", 0, "C:\\qbwf\\other\\", 0 },
        { "rel", 8, "C:\\qbwf\\other\\", 0 },           // relative: in the work folder by construction
    };
    strcpy(app.settings.workFolder, kDir);
    for (const Row& row : rows) {
        // 5 is none of the expected results, so a field left untouched is noticed.
        app.saveInPlaceBlocked = 5;
        ASSERT_EQ(1, TransferWorkFile(row.path, row.flags)) << row.path;
        EXPECT_STREQ(row.folder, app.settings.workFolder) << row.path;
        EXPECT_EQ(row.blocked, app.saveInPlaceBlocked) << row.path;
    }
    EXPECT_TRUE(Exists("C:\\qbwf\\other\\x.QBQ"));
    EXPECT_TRUE(Exists("C:\\qbwf\\other\\rel.QBQ"));
    // Opening with Shift from another folder keeps the work folder too.
    ASSERT_EQ(1, TransferWorkFile("C:\\qbwf\\y.QBQ", 3 | 8));
    // Neither the folder of the opened file nor the one stored in its settings replaces the work
    // folder while flag 8 is set.
    EXPECT_STREQ("C:\\qbwf\\other\\", app.settings.workFolder);
    EXPECT_EQ(8, app.saveInPlaceBlocked);
}

// ---- Writing safely --------------------------------------------------------------

TEST_F(WorkFileTest, AFailedWriteKeepsTheFormerFile)
{
    FillEverything();
    std::string file = std::string(kDir) + "safe.QBQ";
    ASSERT_EQ(1, TransferWorkFile(file.c_str(), 0));
    // These bytes are the yardstick: after each failed save the file must still hold exactly them.
    std::string former = ReadWholeFile(file);
    // The new content is longer than the former one, so every limit falls inside it.
    std::vector<std::string> more;
    for (int i = 0; i < 20; ++i) more.push_back("C:\\changed\\" + std::to_string(i));
    SetHistory(0, "C:\\changed", more);
    strcpy(app.workName, "safe0");
    // The limits stop the write at the first byte, right after the head of 600 bytes, within the
    // lists, and one byte short of the former length.
    for (uint32_t limit : { 1u, 600u, 700u, (uint32_t)former.size() - 1 }) {
        LimitWorkFileWrites(limit);
        EXPECT_EQ(0, TransferWorkFile(file.c_str(), 0)) << limit;
        EXPECT_EQ(former, ReadWholeFile(file)) << limit;
        // A failed save must not take over the file's name either, or the title would name
        // something that was never written.
        EXPECT_STREQ("safe0", app.workName) << limit;
    }
    LimitWorkFileWrites(0);
    std::vector<std::string> files = FilesIn(kDir);
    // This runs after four failed writes, so it also shows that each one removed its temporary
    // file.
    EXPECT_EQ(Joined({ "safe.QBQ" }), Joined(files));
    // A folder that does not exist: nothing is written.
    EXPECT_EQ(0, TransferWorkFile("C:\\qbwf\\none\\x", 0));
}

// Replacing a file through a temporary one keeps what belongs to the former
// file: its attributes, and its other names, which are written in place. So
// is a file whose folder allows no new file.
TEST_F(WorkFileTest, ReplacingKeepsTheFormerFilesAttributesAndNames)
{
    FillEverything();
    const std::string file = std::string(kDir) + "kept.QBQ";
    const std::string link = std::string(kDir) + "other.QBQ";
    struct Row {
        const char* name;
        DWORD attributes;      // given to the former file (0: none)
        bool hardLink;         // the former file has a second name
        bool noNewFiles;       // the folder allows no new file
    };
    const Row rows[] = {
        { "hidden", FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE, false, false },
        { "read by another name too", 0, true, false },
        { "folder allows no new file", FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE, false, true },
    };
    for (const Row& r : rows) {
        // Each row starts without either name, so that attributes or a second name from the row
        // before can't carry over.
        RemoveTree(file);
        RemoveTree(link);
        // The former text differs from the one written below, so finding "written again" proves
        // that the second save reached the file.
        SetHistory(0, "C:\\former", {});
        ASSERT_EQ(1, TransferWorkFile(file.c_str(), 0)) << r.name;
        if (r.attributes) {
            ASSERT_TRUE(SetFileAttributesA(file.c_str(), r.attributes)) << r.name;
        }
        if (r.hardLink) {
            ASSERT_TRUE(CreateHardLinkA(link.c_str(), file.c_str(), nullptr)) << r.name;
        }
        // The attributes are read back after all preparation, since the file system may add or
        // drop some of those asked for.
        const DWORD before = GetFileAttributesA(file.c_str());

        SetHistory(0, "C:\\written again", { "C:\\more" });
        // The switch is on for this one save only; with it on, the save has to fall back to
        // writing into the existing file and still return 1.
        RefuseWorkFileTemporaries(r.noNewFiles);
        EXPECT_EQ(1, TransferWorkFile(file.c_str(), 0)) << r.name;
        RefuseWorkFileTemporaries(0);
        const std::string now = ReadWholeFile(file);
        EXPECT_NE(std::string::npos, now.find("C:\\written again")) << r.name << ": not written";
        EXPECT_EQ(before, GetFileAttributesA(file.c_str())) << r.name;
        if (r.hardLink) {
            // A renamed temporary file would take over only the first name and leave the second
            // with the old bytes.
            EXPECT_TRUE(now == ReadWholeFile(link)) << r.name << ": the other name reads the former file";
        }
        std::vector<std::string> expected = { "kept.QBQ" };
        if (r.hardLink) expected.push_back("other.QBQ");
        std::vector<std::string> files = FilesIn(kDir);
        // The order in which a folder search returns names depends on the file system, so they are
        // sorted before comparing.
        std::sort(files.begin(), files.end());
        EXPECT_EQ(Joined(expected), Joined(files)) << r.name;
        SetFileAttributesA(file.c_str(), FILE_ATTRIBUTE_NORMAL);
    }
    // Without a former file there is nothing to write into.
    RemoveTree(file);
    RefuseWorkFileTemporaries(1);
    // Writing in place needs an existing file, so with new files refused the save fails and must
    // not create one.
    EXPECT_EQ(0, TransferWorkFile(file.c_str(), 0));
    RefuseWorkFileTemporaries(0);
    EXPECT_FALSE(Exists(file));
}

// ---- The start-up argument --------------------------------------------------------

class StartArgumentTest : public WorkFileTest {
protected:
    // The buffer belongs to the fixture because the app's program path, extension and argument
    // text are pointers into it; they must stay valid after Start has returned.
    char line[600];
    // Puts the app into the state of a program just started with these arguments. The quoted
    // program path makes C:\qbstart\Prog.QBQ the state file.
    void Start(const std::string& arguments)
    {
        strcpy(line, ("\"C:\\qbstart\\Prog.EXE\" " + arguments).c_str());
        app.commandLine = line;
        SplitCommandLine(line, &app.programPath, &app.programExt, &app.argText);
        // The length is kept beside the text and must be set with it, as start-up judges by this
        // number whether there are arguments at all.
        app.argLength = (int)strlen(app.argText);
        // A fresh start: zero settings, but the window's place stays, since
        // the question dialog places itself by it.
        int32_t place[4];
        memcpy(place, app.settings.windowRect, sizeof place);
        memset(&app.settings, 0, sizeof app.settings);
        memcpy(app.settings.windowRect, place, sizeof place);
        app.workName[0] = 0;
        ClearEverything();
    }
    void SetUp() override
    {
        // The base class goes first because it deletes C:\qbwf, which would take the input files
        // made below with it.
        WorkFileTest::SetUp();
        RemoveTree("C:\\qbstart");
        MakeFolder("C:\\qbstart");
        MakeFolder("C:\\qbwf\\in");
        MakeFile("C:\\qbwf\\in\\a.txt");
        MakeFile("C:\\qbwf\\in\\b.txt");
    }
    void TearDown() override
    {
        RemoveTree("C:\\qbstart");
        WorkFileTest::TearDown();
    }
};

// The output folder of a first start: the desktop when CP932 holds its path.
TEST(FirstOutputFolder, IsTheDesktopWhenItFits)
{
    const std::wstring long258 = L"C:\\" + std::wstring(255, L'd');
    const std::wstring long259 = long258 + L"e";
    struct Row {
        const char* name;
        const wchar_t* desktop;
        const char* expected;
        int taken;
    };
    const Row rows[] = {
        { "an ASCII desktop", L"C:\\users\\root\\Desktop", "C:\\users\\root\\Desktop\\", 1 },
        { "a Japanese desktop", L"C:\\Users\\山田\\デスクトップ", "C:\\Users\\山田\\デスクトップ\\", 1 },
        { "a trailing backslash already", L"D:\\机\\", "D:\\机\\", 1 },
        { "e with an acute accent, which CP932 lacks (no look-alike e)", L"C:\\Users\\Café\\Desktop", "C:\\", 0 },
        { "the yen sign, which must not become a backslash", L"C:\\Users\\a\u00a5b\\Desktop", "C:\\", 0 },
        { "no desktop", nullptr, "C:\\", 0 },
        { "258 characters: room for the backslash", long258.c_str(), nullptr, 1 },
        { "259 characters: no room for the backslash", long259.c_str(), "C:\\", 0 },
    };
    for (const Row& r : rows) {
        char folder[kPathSize];
        memset(folder, 'x', sizeof folder);
        EXPECT_EQ(r.taken, ChooseFirstOutputFolder(r.desktop, folder)) << r.name;
        std::string expected = r.expected ? r.expected : "C:\\" + std::string(255, 'd') + "\\";
        EXPECT_EQ(expected, folder) << r.name;
    }
}

TEST_F(StartArgumentTest, NoStateFileGivesTheDefaults)
{
    wchar_t desktop[MAX_PATH];
    ASSERT_TRUE(SUCCEEDED(SHGetFolderPathW(nullptr, CSIDL_DESKTOPDIRECTORY, nullptr, 0, desktop)));
    char expectedOutput[kPathSize];
    ASSERT_EQ(1, ChooseFirstOutputFolder(desktop, expectedOutput)) << "the test prefix's desktop fits CP932";
    Start("");
    decltype(app.settings.options) before;
    memcpy(before, app.settings.options, sizeof before);
    EXPECT_EQ(1, TransferWorkFile(nullptr, 0x80000003u));
    EXPECT_STREQ("C:\\qbstart\\", app.settings.workFolder);
    EXPECT_STREQ(expectedOutput, app.settings.outputFolder);
    EXPECT_EQ(0, memcmp(before, app.settings.options, sizeof before)) << "every option keeps its first-start value";
    // A state file that is not a work file: message 2, then the same defaults.
    MakeFile("C:\\qbstart\\Prog.QBQ", std::string(700, 'j'));
    Start("");
    DialogSeen seen;
    AnswerNextDialog(121, &seen);
    EXPECT_EQ(1, TransferWorkFile(nullptr, 0x80000003u));
    EXPECT_TRUE(seen.shown);
    EXPECT_STREQ("C:\\qbstart\\", app.settings.workFolder);
    EXPECT_STREQ(expectedOutput, app.settings.outputFolder);
    DeleteFileA("C:\\qbstart\\Prog.QBQ");
    // Without the start-up bit a missing state file changes nothing.
    memset(&app.settings, 0, sizeof app.settings);
    EXPECT_EQ(0, TransferWorkFile(nullptr, 3));
    EXPECT_STREQ("", app.settings.workFolder);
}

TEST_F(StartArgumentTest, ArgumentsChooseBetweenTheStateFileAndAWorkFile)
{
    // Both files keep the window where it is: the question dialog places
    // itself by the rectangle they bring.
    SettingsBlock s = {};
    // The remaining settings are zero, so the output folder set below is enough to tell which file
    // was read.
    memcpy(s.windowRect, app.settings.windowRect, sizeof s.windowRect);
    strcpy(s.workFolder, "C:\\qbstart\\");
    strcpy(s.outputFolder, "C:\\state\\");
    MakeFile("C:\\qbstart\\Prog.QBQ", BuildFile(s, "C:\\statedest", { "C:\\sh" }, "*.s", {}, { "C:\\statelist" }));
    SettingsBlock w = s;
    strcpy(w.outputFolder, "C:\\work\\");
    MakeFile("C:\\qbwf\\job.QBQ", BuildFile(w, "C:\\jobdest", {}, "*.j", {}, { "C:\\joblist" }));
    // The argument "a.txt" is first tried as a work file, with the extension added. This file
    // makes that attempt find something unusable, whereas b.txt has no such neighbour and is added
    // without a message.
    MakeFile("C:\\qbwf\\in\\a.txt.QBQ", "not a work file");
    // An argument naming a work file replaces the state file entirely. One naming existing files
    // keeps the state file's settings and edits but puts those files in place of its list. One
    // that matches nothing is emptied, and the start goes on as if there were none.
    struct Row {
        const char* arguments;
        const char* dest;
        std::vector<std::string> list;
        // "Quorbel" is the name the state file gives, whatever the program file is called.
        const char* workName;
        bool message;
        const char* argumentAfter;
    } rows[] = {
        { "", "C:\\statedest", { "C:\\statelist" }, "Quorbel", false, "" },
        { "C:\\qbwf\\job", "C:\\jobdest", { "C:\\joblist" }, "job", false, "C:\\qbwf\\job" },
        { "C:\\qbwf\\job.QBQ", "C:\\jobdest", { "C:\\joblist" }, "job", false, "C:\\qbwf\\job.QBQ" },
        { "C:\\qbwf\\in\\a.txt C:\\qbwf\\in\\b.txt", "C:\\statedest",
          { "C:\\qbwf\\in\\a.txt", "C:\\qbwf\\in\\b.txt" }, "Quorbel", false, "C:\\qbwf\\in\\a.txt C:\\qbwf\\in\\b.txt" },
        { "C:\\qbwf\\in\\b.txt", "C:\\statedest", { "C:\\qbwf\\in\\b.txt" }, "Quorbel", false, "C:\\qbwf\\in\\b.txt" },
        { "C:\\qbwf\\in\\a.txt", "C:\\statedest", { "C:\\qbwf\\in\\a.txt" }, "Quorbel", true, "C:\\qbwf\\in\\a.txt" },
        { "nothing", "C:\\statedest", { "C:\\statelist" }, "Quorbel", false, "" },
    };
    for (const Row& row : rows) {
        Start(row.arguments);
        DialogSeen seen;
        // An answer is arranged only where a message is due, and seen.shown is compared in each
        // row, so a missing message is noticed too.
        if (row.message) AnswerNextDialog(121, &seen);
        EXPECT_EQ(1, TransferWorkFile(nullptr, 0x80000003u)) << row.arguments;
        EXPECT_EQ(row.message, seen.shown) << row.arguments;
        EXPECT_EQ(row.dest, EditText(0)) << row.arguments;
        EXPECT_EQ(Joined(row.list), Joined(ListEntries())) << row.arguments;
        EXPECT_STREQ(row.workName, app.workName) << row.arguments;
        // The argument text is cleared only in the row where it led nowhere; a used one stays as
        // typed. The check after this tells the two files apart by the fourth character of the
        // destination, 'j' in "C:\jobdest" and 's' in "C:\statedest".
        EXPECT_STREQ(row.argumentAfter, app.argText) << row.arguments;
        // The settings come from the file that was read.
        EXPECT_STREQ(row.dest[3] == 'j' ? "C:\\work\\" : "C:\\state\\", app.settings.outputFolder) << row.arguments;
    }
}

}  // namespace
