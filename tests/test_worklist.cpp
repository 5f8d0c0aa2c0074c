// The work-list submenu (sorting, columns, check mark, "NA."), opening its
// items, and list text files written and read without dialogs.
#include "tests/support/testsupport.h"
#include "ui/dispatch.h"
#include "ui/resource.h"
#include <algorithm>
#include "workfile/workfile.h"
#include "workfile/worklist.h"
#include <string.h>

namespace {

// Checks the menu that lists work files, and the text files a list is saved to and read from, by
// calling the program's functions inside the test process. Both fixtures build on MainWindowTest
// and start a test with a fresh folder on disk. State passes through the global app: a test sets
// its fields and puts files or entries in place, runs one operation, then reads back the menu, the
// list box or the file. The menu is a snapshot, so FillWorkListMenu has to run again after the
// files or the current work file change.
const char kWork[] = "C:\\qbwork";

struct MenuItem {
    std::string text;
    UINT id;
    bool grey, columnBreak, radioChecked;
};

// Reads the items back by position, so separate columns come out as one flat sequence and an index
// here is the item's place in the whole menu.
std::vector<MenuItem> MenuItems(HMENU menu)
{
    std::vector<MenuItem> items;
    int n = GetMenuItemCount(menu);
    for (int i = 0; i < n; ++i) {
        char text[128] = "";
        // Set up afresh for each item, because GetMenuItemInfoA overwrites cch with the length of
        // the text it returned; reusing it would cut off a longer text that follows.
        MENUITEMINFOA info = {};
        info.cbSize = sizeof info;
        info.fMask = MIIM_FTYPE | MIIM_STATE | MIIM_ID | MIIM_STRING;
        info.dwTypeData = text;
        info.cch = sizeof text;
        GetMenuItemInfoA(menu, i, TRUE, &info);
        // A radio mark needs both bits: MFT_RADIOCHECK selects the bullet shape and stays set on
        // an unchecked item, while MFS_CHECKED says that the mark is shown.
        items.push_back({ text, info.wID, (info.fState & MFS_GRAYED) != 0, (info.fType & MFT_MENUBARBREAK) != 0,
                          (info.fType & MFT_RADIOCHECK) && (info.fState & MFS_CHECKED) });
    }
    return items;
}

class WorkListMenu : public MainWindowTest {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        // Clears what an interrupted run may have left, since a stray work file would change the
        // counts and positions the tests expect.
        RemoveTree(kWork);
        ASSERT_TRUE(MakeFolder(kWork));
    }
    void TearDown() override
    {
        MainWindowTest::TearDown();
        RemoveTree(kWork);
    }
    // The number is padded to three digits so that order by name is also order by number. A failed
    // ASSERT in here leaves this helper but not the test that called it.
    void MakeWorkFiles(int n)
    {
        for (int i = 0; i < n; ++i) {
            char name[64];
            wsprintfA(name, "%s\\w%03d.QBQ", kWork, i);
            ASSERT_TRUE(MakeFile(name));
        }
    }
    // A work area for exactly `rows` menu items in a column.
    static void SetRows(int rows) { app.workAreaHeight = rows * (GetSystemMetrics(SM_CYMENUSIZE) + 2) + 8; }
    // Positions of the items that start a new column; { 20, 40 } for 45 items means columns of 20,
    // 20 and 5. The first column has no entry.
    static std::vector<int> Breaks()
    {
        std::vector<int> at;
        std::vector<MenuItem> items = MenuItems(app.workListMenu);
        for (size_t i = 0; i < items.size(); ++i)
            if (items[i].columnBreak) at.push_back((int)i);
        return at;
    }
};

TEST_F(WorkListMenu, NothingToListShowsGreyNA)
{
    // The order matters: nothing is cleaned up between the rounds, so the empty folder has to come
    // first.
    for (bool withFolders : { false, true }) {
        SCOPED_TRACE(withFolders ? "folders named like work files" : "empty folder");
        if (withFolders) {
            ASSERT_TRUE(MakeFolder("C:\\qbwork\\a.QBQ"));
            ASSERT_TRUE(MakeFolder("C:\\qbwork\\b.qbq"));
        }
        FillWorkListMenu();
        std::vector<MenuItem> items = MenuItems(app.workListMenu);
        ASSERT_EQ(1u, items.size());
        EXPECT_EQ("NA.", items[0].text);
        EXPECT_EQ((UINT)IDM_WORKLIST_FIRST, items[0].id);
        EXPECT_TRUE(items[0].grey);
    }
}

TEST_F(WorkListMenu, SortedWithoutRegardToCase)
{
    for (const char* name : { "b.QBQ", "A.QBQ", "c.qbq", "note.txt" }) ASSERT_TRUE(MakeFile(std::string(kWork) + "\\" + name));
    FillWorkListMenu();
    FillWorkListMenu();   // refilled, not appended
    std::vector<MenuItem> items = MenuItems(app.workListMenu);
    ASSERT_EQ(3u, items.size());
    // The extension is matched in either case and is not shown, and note.txt is left out.
    const char* expected[] = { "A", "b", "c" };
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(expected[i], items[i].text);
        EXPECT_EQ((UINT)(IDM_WORKLIST_FIRST + i), items[i].id);
        EXPECT_FALSE(items[i].grey);
    }
}

struct ColumnCase {
    int files, rows;
    std::vector<int> breaks;
};

// With 20 rows, 17 names stay in one column. At 18, 21 and 22 names the break falls at 17, giving
// 17 + 5 for 22; at 23 the first column takes the full 20 rows, giving 20 + 3. In the last two
// rows, with no room at all, 5 names get a break before each but the first, yet 3 names stay
// together.
const ColumnCase kColumnCases[] = {
    { 17, 20, {} },
    { 18, 20, { 17 } },
    { 21, 20, { 17 } },
    { 22, 20, { 17 } },
    { 23, 20, { 20 } },
    { 45, 20, { 20, 40 } },
    { 5, 0, { 1, 2, 3, 4 } },   // a work area too small for one row: columns of one
    { 3, 0, {} },
};

TEST_F(WorkListMenu, ColumnsBrokenByTheRowsRule)
{
    for (const ColumnCase& c : kColumnCases) {
        SCOPED_TRACE(std::to_string(c.files) + " files, rows " + std::to_string(c.rows));
        // The folder is emptied for each case, or files of a larger earlier case would be counted
        // too.
        RemoveTree(kWork);
        MakeFolder(kWork);
        MakeWorkFiles(c.files);
        // SetRows(0) would still leave a height of 8, so the case without room sets the height to
        // zero itself.
        if (c.rows)
            SetRows(c.rows);
        else
            app.workAreaHeight = 0;
        FillWorkListMenu();
        EXPECT_EQ(c.files, GetMenuItemCount(app.workListMenu));
        EXPECT_EQ(c.breaks, Breaks());
    }
}

TEST_F(WorkListMenu, AtMost256Names)
{
    MakeWorkFiles(260);
    FillWorkListMenu();
    EXPECT_EQ(kWorkListLimit, GetMenuItemCount(app.workListMenu));
    // The ids run on without a gap, so the item at position 255 is the last one and has the first
    // id plus 255.
    EXPECT_EQ((UINT)(IDM_WORKLIST_FIRST + 255), GetMenuItemID(app.workListMenu, 255));
}

// A name longer than an item's text can be read back is not listed.
TEST_F(WorkListMenu, NamesTooLongToOpenAreLeftOut)
{
    ASSERT_TRUE(MakeFile(std::string(kWork) + "\\" + std::string(63, 'n') + ".QBQ"));
    ASSERT_TRUE(MakeFile(std::string(kWork) + "\\" + std::string(64, 'm') + ".QBQ"));
    FillWorkListMenu();
    std::vector<MenuItem> items = MenuItems(app.workListMenu);
    ASSERT_EQ(1u, items.size());
    EXPECT_EQ(std::string(63, 'n'), items[0].text);
}

TEST_F(WorkListMenu, CurrentWorkFileMarkedUnlessBlocked)
{
    for (const char* name : { "one.QBQ", "Two.QBQ" }) ASSERT_TRUE(MakeFile(std::string(kWork) + "\\" + name));
    // The name is held without its extension, and "two" has to match Two.QBQ whatever the case.
    // Sorted without regard to case, that file comes second, hence items[1] below.
    strcpy(app.workName, "two");
    app.saveInPlaceBlocked = 0;
    FillWorkListMenu();
    std::vector<MenuItem> items = MenuItems(app.workListMenu);
    ASSERT_EQ(2u, items.size());
    EXPECT_FALSE(items[0].radioChecked);
    EXPECT_TRUE(items[1].radioChecked);

    app.saveInPlaceBlocked = 8;
    FillWorkListMenu();
    for (const MenuItem& item : MenuItems(app.workListMenu)) EXPECT_FALSE(item.radioChecked) << item.text;
}

// Choosing an item (through the dispatcher) opens that work file from the
// work folder; with Ctrl its lists are added and the settings stay.
TEST_F(WorkListMenu, ItemOpensItsWorkFile)
{
    SetListEntries({ "C:\\saved1.txt", "C:\\saved2.txt" });
    app.settings.options[NewestOnTop] = 1;
    ASSERT_EQ(1, TransferWorkFile("C:\\qbwork\\job.QBQ", 0));
    ASSERT_TRUE(Exists("C:\\qbwork\\job.QBQ"));

    // List and option are changed after saving, so what the checks find can only have come from
    // the file.
    SetListEntries({});
    app.settings.options[NewestOnTop] = 0;
    FillWorkListMenu();
    HandleCommand(IDM_WORKLIST_FIRST);
    EXPECT_EQ((std::vector<std::string>{ "C:\\saved1.txt", "C:\\saved2.txt" }), ListEntries());
    EXPECT_EQ(1, app.settings.options[NewestOnTop]) << "the settings were read";

    SetListEntries({ "C:\\mine.txt" });
    app.settings.options[NewestOnTop] = 0;
    {
        // HandleCommand samples Ctrl itself when it starts, so the key must be held during the
        // call; setting app.ctrlHeld beforehand would be overwritten. The block lets the key go
        // before the checks.
        KeysHeld ctrl({ VK_CONTROL });
        HandleCommand(IDM_WORKLIST_FIRST);
    }
    std::vector<std::string> merged = ListEntries();
    // One entry of its own plus two from the file; where the merged entries go is left open.
    EXPECT_EQ(3u, merged.size());
    EXPECT_NE(merged.end(), std::find(merged.begin(), merged.end(), "C:\\mine.txt"));
    EXPECT_NE(merged.end(), std::find(merged.begin(), merged.end(), "C:\\saved2.txt"));
    EXPECT_EQ(0, app.settings.options[NewestOnTop]) << "a merge leaves the settings alone";

    // The grey "NA." item opens nothing.
    RemoveTree("C:\\qbwork\\job.QBQ");
    FillWorkListMenu();
    EXPECT_EQ(0, OpenWorkListItem(IDM_WORKLIST_FIRST));
}

// ---- List text files ---------------------------------------------------------------------

class ListTextFiles : public MainWindowTest {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        RemoveTree("C:\\qblist");
        ASSERT_TRUE(MakeFolder("C:\\qblist"));
        // Neither history combo is active, so reading and writing act on the file list.
        app.activeCombo = -1;
    }
    void TearDown() override
    {
        MainWindowTest::TearDown();
        RemoveTree("C:\\qblist");
    }
};

TEST_F(ListTextFiles, WrittenJoinedByCrLf)
{
    SetListEntries({ "C:\\a.txt", "", "C:\\b.txt", "C:\\c.txt" });
    // The new text is 28 bytes, three entries of 8 and two line ends, so a file that was not cut
    // short would keep old bytes after it.
    ASSERT_TRUE(MakeFile("C:\\qblist\\out.txt", std::string(200, 'o')));   // longer than the new text
    EXPECT_EQ(1, WriteListText("C:\\qblist\\out.txt", false));
    EXPECT_EQ("C:\\a.txt\r\nC:\\b.txt\r\nC:\\c.txt", ReadWholeFile("C:\\qblist\\out.txt"));

    // The empty entry is skipped in the file but still takes index 1 in the list box, so 2 and 3
    // are b.txt and c.txt.
    SendMessageA(app.fileList, LB_SETSEL, TRUE, 2);
    SendMessageA(app.fileList, LB_SETSEL, TRUE, 3);
    EXPECT_EQ(1, WriteListText("C:\\qblist\\sel.txt", true));   // only the selected entries
    EXPECT_EQ("C:\\b.txt\r\nC:\\c.txt", ReadWholeFile("C:\\qblist\\sel.txt"));
}

TEST_F(ListTextFiles, NothingToWriteLeavesTheFile)
{
    SetListEntries({ "C:\\a.txt" });
    ASSERT_TRUE(MakeFile("C:\\qblist\\old.txt", "old"));
    EXPECT_EQ(0, WriteListText("C:\\qblist\\old.txt", true));   // nothing selected
    EXPECT_EQ("old", ReadWholeFile("C:\\qblist\\old.txt"));
    SetListEntries({});
    // A result of 0 does not mean that the file was left alone: an empty list still creates an
    // empty file, whereas an empty selection above kept the old content.
    EXPECT_EQ(0, WriteListText("C:\\qblist\\new.txt", false));
    EXPECT_TRUE(Exists("C:\\qblist\\new.txt"));
    EXPECT_EQ("", ReadWholeFile("C:\\qblist\\new.txt"));
    EXPECT_EQ(0, WriteListText("C:\\qbmissing\\x.txt", false)) << "a file that cannot be opened";
}

struct ReadCase {
    const char* name;
    std::string content;
    bool emptyListFirst;
    std::vector<std::string> before, after;
    int result;
};

// Entries read are added after those already there, unless the list is emptied first. An empty
// file counts as success with 1, unlike a missing one, which gives 0.
const ReadCase kReadCases[] = {
    { "LF and CR LF line ends", "C:\\x\r\nC:\\y\nC:\\z", false, { "C:\\a" }, { "C:\\a", "C:\\x", "C:\\y", "C:\\z" }, 1 },
    { "blank lines left out", "\r\nC:\\x\r\n\r\n", false, { "C:\\a" }, { "C:\\a", "C:\\x" }, 1 },
    { "emptying the list first", "C:\\x\nC:\\y", true, { "C:\\a", "C:\\b" }, { "C:\\x", "C:\\y" }, 1 },
    { "an empty file adds nothing", "", false, { "C:\\a" }, { "C:\\a" }, 1 },
};

TEST_F(ListTextFiles, Read)
{
    for (const ReadCase& c : kReadCases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(MakeFile("C:\\qblist\\in.txt", c.content));
        SetListEntries(c.before);
        EXPECT_EQ(c.result, ReadListText("C:\\qblist\\in.txt", c.emptyListFirst));
        EXPECT_EQ(c.after, ListEntries());
        // The count kept in app has to follow the list box after a read.
        EXPECT_EQ((int)c.after.size(), app.listCount);
    }
    EXPECT_EQ(0, ReadListText("C:\\qblist\\missing.txt", false));
}

// The wildcard history as the target: written and read through the combo.
TEST_F(ListTextFiles, HistoryAsTarget)
{
    for (const char* w : { "*.txt", "*.jpg" }) SendMessageA(app.filterCombo, CB_ADDSTRING, 0, (LPARAM)w);
    // 1 stands for the wildcard combo, the value HandleCommand derives from its control id; it
    // redirects both calls below from the file list to that history.
    app.activeCombo = 1;
    EXPECT_EQ(1, WriteListText("C:\\qblist\\wild.txt", false));
    EXPECT_EQ("*.txt\r\n*.jpg", ReadWholeFile("C:\\qblist\\wild.txt"));

    SendMessageA(app.filterCombo, CB_RESETCONTENT, 0, 0);
    ASSERT_TRUE(MakeFile("C:\\qblist\\more.txt", "*.png\r\n*.gif"));
    SetListEntries({ "C:\\a" });
    EXPECT_EQ(1, ReadListText("C:\\qblist\\more.txt", false));
    EXPECT_EQ(2, (int)SendMessageA(app.filterCombo, CB_GETCOUNT, 0, 0));
    EXPECT_EQ(std::vector<std::string>{ "C:\\a" }, ListEntries()) << "the list is not the target";
    // app outlives this test, and WorkListMenu's own SetUp does not set the target back.
    app.activeCombo = -1;
}

}  // namespace
