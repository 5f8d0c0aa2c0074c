// The open and save dialogs, driven for real: each mode's title, file types
// and initial name, list texts written and read through them, work files
// saved and opened, source files added (one, several in a folder, several in
// a root), and the wildcard history as the source dialog's file types.
#include "tests/support/testsupport.h"
#include "tests/support/filedialogs.h"
#include "workfile/worklist.h"
#include <algorithm>
#include <memory>
#include <string.h>

namespace {

const char kScratch[] = "C:\\qbdlg";

class FileDialogs : public MainWindowTest {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        RemoveTree(kScratch);
        ASSERT_TRUE(MakeFolder(kScratch));
        ASSERT_TRUE(MakeFolder("C:\\qbwork"));
        strcpy(app.workName, "qbname");
    }
    void TearDown() override
    {
        MainWindowTest::TearDown();
        RemoveTree(kScratch);
        RemoveTree("C:\\qbwork");
    }
    // A step that types a name into the file-name box and presses OK.
    static std::function<bool(HWND)> Choose(const std::string& name)
    {
        return [name](HWND dialog) {
            DialogDriver::TypeName(dialog, name);
            DialogDriver::PressOk(dialog);
            return true;
        };
    }
    // A step that goes into a folder (typed and OK) and then waits until the
    // dialog shows it.
    static std::function<bool(HWND)> GoInto(const std::string& folder)
    {
        auto typed = std::make_shared<bool>(false);
        return [folder, typed](HWND dialog) {
            if (!*typed) {
                DialogDriver::TypeName(dialog, folder);
                DialogDriver::PressOk(dialog);
                *typed = true;
                return false;
            }
            return lstrcmpiA(DialogDriver::FolderPath(dialog).c_str(), folder.c_str()) == 0;
        };
    }
    static std::function<bool(HWND)> CancelStep()
    {
        return [](HWND dialog) {
            DialogDriver::Cancel(dialog);
            return true;
        };
    }
    std::vector<std::string> Utf8All(const std::vector<std::string>& texts)
    {
        std::vector<std::string> out;
        for (const std::string& t : texts) out.push_back(Utf8(t));
        return out;
    }
};

struct ModeCase {
    FileDialog mode;
    int ctrl;
    const char* title;
    std::vector<std::string> fileTypes;
    bool workFile;
};

const std::vector<std::string> kListTypes = { "テキスト (TXT)", "リスト (LST)" };
const ModeCase kModeCases[] = {
    { FileDialog::SaveListText, 0, "リストの保存", kListTypes, false },
    { FileDialog::SaveListText, 1, "選択リストの保存", kListTypes, false },
    { FileDialog::OpenListText, 0, "リストの追加", kListTypes, false },
    { FileDialog::OpenListText, 1, "リストの更新", kListTypes, false },
    { FileDialog::SaveWorkFile, 0, " ワーク を保存", { " ワークリスト", " 全て" }, true },
    { FileDialog::SaveWorkFile, 1, " ワーク を保存", { " ワークリスト", " 全て" }, true },
    { FileDialog::OpenWorkFile, 0, " ワーク を開く", { " ワークリスト" }, true },
    { FileDialog::OpenWorkFile, 1, " ワーク の追加", { " ワークリスト" }, true },
    { FileDialog::SourceFiles, 0, "　ソースファイルの選択", { "*.txt" }, false },
};

// Every mode, cancelled: its title, file types and initial name; nothing changes.
TEST_F(FileDialogs, EachModeOpensWithItsTitleAndFileTypes)
{
    SetWindowTextA(app.filterEdit, "*.txt");
    SetListEntries({ "C:\\qbdlg\\kept.txt" });
    for (const ModeCase& c : kModeCases) {
        SCOPED_TRACE(std::to_string((int)c.mode) + " ctrl " + std::to_string(c.ctrl));
        app.ctrlHeld = c.ctrl;
        app.shiftHeld = 0;
        DialogDriver driver;
        driver.steps = { CancelStep() };
        driver.Arm();
        ShowFileDialog(c.mode);
        EXPECT_EQ(Utf8(c.title), Utf8(driver.title));
        EXPECT_EQ(Utf8All(c.fileTypes), Utf8All(driver.fileTypes));
        if (c.workFile) {
            EXPECT_EQ("qbname", driver.nameBox) << "the work file's name";
            EXPECT_STREQ("C:\\qbwork", driver.folder.c_str()) << "in the work folder";
        } else {
            EXPECT_EQ("", driver.nameBox);
        }
        EXPECT_EQ(std::vector<std::string>{ "C:\\qbdlg\\kept.txt" }, ListEntries());
    }
    app.ctrlHeld = 0;
}

// Saving with the default extension; with Ctrl only the selected entries.
TEST_F(FileDialogs, ListTextSaved)
{
    SetListEntries({ "C:\\a.txt", "C:\\b b.txt", "C:\\c.txt" });
    app.activeCombo = -1;
    DialogDriver all;
    all.steps = { Choose("C:\\qbdlg\\saved") };
    all.Arm();
    ShowFileDialog(FileDialog::SaveListText);
    EXPECT_EQ("C:\\a.txt\r\nC:\\b b.txt\r\nC:\\c.txt", ReadWholeFile("C:\\qbdlg\\saved.txt"));

    SendMessageA(app.fileList, LB_SETSEL, TRUE, 1);
    app.ctrlHeld = 1;
    DialogDriver selected;
    selected.steps = { Choose("C:\\qbdlg\\sel.lst") };
    selected.Arm();
    ShowFileDialog(FileDialog::SaveListText);
    app.ctrlHeld = 0;
    EXPECT_EQ(Utf8("選択リストの保存"), Utf8(selected.title));
    EXPECT_EQ("C:\\b b.txt", ReadWholeFile("C:\\qbdlg\\sel.lst"));
}

// Reading adds the lines; with Ctrl the list is emptied first.
TEST_F(FileDialogs, ListTextRead)
{
    ASSERT_TRUE(MakeFile("C:\\qbdlg\\in.lst", "C:\\x\r\nC:\\y\nC:\\z"));
    SetListEntries({ "C:\\a" });
    app.activeCombo = -1;
    DialogDriver add;
    add.steps = { Choose("C:\\qbdlg\\in.lst") };
    add.Arm();
    ShowFileDialog(FileDialog::OpenListText);
    EXPECT_EQ((std::vector<std::string>{ "C:\\a", "C:\\x", "C:\\y", "C:\\z" }), ListEntries());

    app.ctrlHeld = 1;
    DialogDriver replace;
    replace.steps = { Choose("C:\\qbdlg\\in.lst") };
    replace.Arm();
    ShowFileDialog(FileDialog::OpenListText);
    app.ctrlHeld = 0;
    EXPECT_EQ((std::vector<std::string>{ "C:\\x", "C:\\y", "C:\\z" }), ListEntries());
    EXPECT_EQ(3, app.listCount);
}

// A work file saved through the dialog is opened again through it; with
// Ctrl the opened file's list is added to the current one.
TEST_F(FileDialogs, WorkFileSavedAndOpened)
{
    SetListEntries({ "C:\\e1.txt", "C:\\e2.txt" });
    DialogDriver save;
    save.steps = { Choose("C:\\qbdlg\\w1") };
    save.Arm();
    ShowFileDialog(FileDialog::SaveWorkFile);
    std::string saved = ReadWholeFile("C:\\qbdlg\\w1.QBQ");
    ASSERT_FALSE(saved.empty()) << "the default extension QBQ was added";
    EXPECT_NE(std::string::npos, saved.find("C:\\e2.txt"));

    SetListEntries({});
    DialogDriver open;
    open.steps = { Choose("C:\\qbdlg\\w1.QBQ") };
    open.Arm();
    ShowFileDialog(FileDialog::OpenWorkFile);
    EXPECT_EQ((std::vector<std::string>{ "C:\\e1.txt", "C:\\e2.txt" }), ListEntries());
    EXPECT_STREQ("w1", app.workName);

    SetListEntries({ "C:\\z.txt" });
    app.ctrlHeld = 1;
    DialogDriver merge;
    merge.steps = { Choose("C:\\qbdlg\\w1.QBQ") };
    merge.Arm();
    ShowFileDialog(FileDialog::OpenWorkFile);
    app.ctrlHeld = 0;
    EXPECT_EQ(Utf8(" ワーク の追加"), Utf8(merge.title));
    std::vector<std::string> merged = ListEntries();
    EXPECT_EQ("C:\\z.txt", merged.empty() ? "" : merged[0]);
    EXPECT_NE(merged.end(), std::find(merged.begin(), merged.end(), "C:\\e2.txt"));
}

struct SourceCase {
    const char* name;
    std::vector<std::string> files;    // created before
    const char* folder;                // gone into first, or none
    const char* typed;                 // the file-name box
    std::vector<std::string> added;
};

const SourceCase kSourceCases[] = {
    { "one file", { "C:\\qbdlg\\one.txt" }, nullptr, "C:\\qbdlg\\one.txt", { "C:\\qbdlg\\one.txt" } },
    { "two files in a folder", { "C:\\qbdlg\\d\\a.txt", "C:\\qbdlg\\d\\b.txt" }, "C:\\qbdlg\\d",
      "\"a.txt\" \"b.txt\"", { "C:\\qbdlg\\d\\a.txt", "C:\\qbdlg\\d\\b.txt" } },
    { "two files in a root", { "C:\\qbdlg_a.txt", "C:\\qbdlg_b.txt" }, "C:\\", "\"qbdlg_a.txt\" \"qbdlg_b.txt\"",
      { "C:\\qbdlg_a.txt", "C:\\qbdlg_b.txt" } },
};

TEST_F(FileDialogs, SourceFilesAdded)
{
    for (const SourceCase& c : kSourceCases) {
        SCOPED_TRACE(c.name);
        for (const std::string& f : c.files) ASSERT_TRUE(MakeFile(f));
        SetListEntries({ "C:\\first" });
        SetWindowTextA(app.filterEdit, "*.*");
        DialogDriver driver;
        if (c.folder) driver.steps.push_back(GoInto(c.folder));
        driver.steps.push_back(Choose(c.typed));
        driver.Arm();
        ShowFileDialog(FileDialog::SourceFiles);
        std::vector<std::string> expected = { "C:\\first" };
        expected.insert(expected.end(), c.added.begin(), c.added.end());
        EXPECT_EQ(expected, ListEntries());
        EXPECT_EQ((int)expected.size(), app.listCount) << "the list was refreshed";
        for (const std::string& f : c.files) RemoveTree(f);
    }
}

struct TypeCase {
    int typeChosen;          // 0-based in the dialog
    const char* current;     // filterCombo's current entry afterwards
};

// With the history *.txt, *.jpg, *.png and *.png current, the types read
// *.png, *.txt, *.jpg, and the type chosen becomes the current wildcard.
TEST_F(FileDialogs, SourceFileTypesFollowTheWildcardHistory)
{
    ASSERT_TRUE(MakeFile("C:\\qbdlg\\pick.txt"));
    const TypeCase cases[] = { { 0, "*.png" }, { 1, "*.txt" }, { 2, "*.jpg" } };
    for (const TypeCase& c : cases) {
        SCOPED_TRACE(c.typeChosen);
        SendMessageA(app.filterCombo, CB_RESETCONTENT, 0, 0);
        for (const char* w : { "*.txt", "*.jpg", "*.png" }) SendMessageA(app.filterCombo, CB_ADDSTRING, 0, (LPARAM)w);
        SetWindowTextA(app.filterEdit, "*.png");
        SetListEntries({});
        DialogDriver driver;
        driver.steps = { [&c](HWND dialog) {
                            DialogDriver::ChooseFileType(dialog, c.typeChosen);
                            return true;
                        },
                         Choose("C:\\qbdlg\\pick.txt") };
        driver.Arm();
        ShowFileDialog(FileDialog::SourceFiles);
        EXPECT_EQ((std::vector<std::string>{ "*.png", "*.txt", "*.jpg" }), driver.fileTypes);
        EXPECT_EQ(std::vector<std::string>{ "C:\\qbdlg\\pick.txt" }, ListEntries());
        char current[64] = "";
        int index = (int)SendMessageA(app.filterCombo, CB_GETCURSEL, 0, 0);
        SendMessageA(app.filterCombo, CB_GETLBTEXT, index, (LPARAM)current);
        EXPECT_STREQ(c.current, current);
    }
}

}  // namespace
