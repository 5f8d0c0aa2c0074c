// The destination picker and the folder browser, driven for real: a folder
// selected in the picker's list is returned by OK, a typed name after that
// behaves as usual, the start paths, Ctrl at OK; the browser's title,
// caption, placement, drops and the stored folder.
#include "tests/support/testsupport.h"
#include "tests/support/filedialogs.h"
#include "job/pickers.h"
#include "ui/resource.h"
#include <memory>
#include <string.h>

namespace {

const char kScratch[] = "C:\\qbpick";

class Picker : public MainWindowTest {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        RemoveTree(kScratch);
        ASSERT_TRUE(MakeFolder("C:\\qbpick\\sel"));
        ASSERT_TRUE(MakeFile("C:\\qbpick\\old.lzh"));
        SetListEntries({});
        app.settings.modeFlags = kModeExtract;
    }
    void TearDown() override
    {
        MainWindowTest::TearDown();
        RemoveTree(kScratch);
    }
    // Waits until the picker's list shows the item, then selects it.
    static std::function<bool(HWND)> SelectItem(const std::string& name)
    {
        return [name](HWND dialog) { return DialogDriver::SelectListItem(dialog, name); };
    }
};

struct Seen {
    std::string nameBox, okText;
    int folderChosen = -1;
};

// A step that records what the dialog shows after a selection, then presses OK.
std::function<bool(HWND)> RecordAndOk(Seen* seen)
{
    return [seen](HWND dialog) {
        seen->nameBox = DialogDriver::NameBox(dialog);
        seen->okText = DialogDriver::Text(GetDlgItem(dialog, IDOK));
        seen->folderChosen = app.pickerFolderChosen;
        DialogDriver::PressOk(dialog);
        return true;
    };
}

TEST_F(Picker, FolderSelectedInTheListIsReturnedByOk)
{
    SetWindowTextA(app.destEdit, "C:\\qbpick\\start");
    Seen seen;
    DialogDriver driver;
    driver.steps = { SelectItem("sel"), RecordAndOk(&seen) };
    driver.Arm();
    EXPECT_NE(0, PickDestination());
    EXPECT_EQ(Utf8("  解凍先フォルダ-の選択"), Utf8(driver.title));
    EXPECT_STREQ("C:\\qbpick", driver.folder.c_str());
    EXPECT_EQ("start", driver.nameBox);
    EXPECT_EQ("sel", seen.nameBox) << "the folder's name shows in the name box";
    EXPECT_EQ(1, seen.folderChosen);
    EXPECT_EQ("OK (&O)", seen.okText);
    EXPECT_STREQ("C:\\qbpick\\sel", app.destPath);
    EXPECT_EQ(0, app.ctrlHeld);
}

// Ctrl down at OK is recorded for the completion: a subfolder named after
// the archive (here the empty list's base name). Ctrl goes down once the
// dialog is up (Wine takes the keyboard state afresh when a window gains the
// focus).
TEST_F(Picker, CtrlAtOkIsRecorded)
{
    SetWindowTextA(app.destEdit, "C:\\qbpick\\start");
    Seen seen;
    DialogDriver driver;
    driver.steps = { SelectItem("sel"),
                     [](HWND) {
                         SendKey(VK_CONTROL, true);
                         for (int i = 0; i < 50 && !(GetAsyncKeyState(VK_CONTROL) & 0x8000); ++i) Sleep(2);
                         return true;
                     },
                     RecordAndOk(&seen) };
    driver.Arm();
    const int result = PickDestination();
    SendKey(VK_CONTROL, false);
    EXPECT_NE(0, result);
    EXPECT_EQ(1, app.ctrlHeld);
    EXPECT_STREQ("C:\\qbpick\\sel\\QuorTemp", app.destPath);
    app.ctrlHeld = 0;
}

// Typing in the name box after a folder was selected: OK behaves as usual,
// the dialog's own handling runs. Windows returns the typed name at once;
// Wine's dialog first opens the folder still selected in its list, and the
// next OK returns the typed name there. Either way the typed name comes
// back, completed for compressing, and not the folder.
TEST_F(Picker, TypedNameAfterASelectionBehavesAsUsual)
{
    app.settings.modeFlags = 0;   // compress, LZH
    SetWindowTextA(app.destEdit, "C:\\qbpick\\start.lzh");
    int chosenBeforeTyping = -1;
    Seen seen;
    DialogDriver driver;
    driver.steps = { SelectItem("sel"),
                     [&](HWND dialog) {
                         chosenBeforeTyping = app.pickerFolderChosen;
                         DialogDriver::TypeName(dialog, "typed.zip");
                         return true;
                     },
                     RecordAndOk(&seen),
                     [](HWND dialog) {
                         DialogDriver::PressOk(dialog);   // only reached while the dialog is still open
                         return true;
                     } };
    driver.Arm();
    EXPECT_NE(0, PickDestination());
    EXPECT_EQ(Utf8("  圧縮先ファイルの選択"), Utf8(driver.title));
    EXPECT_EQ(1, chosenBeforeTyping);
    EXPECT_EQ(0, seen.folderChosen) << "typing cleared the chosen folder";
    const std::string chosen = app.destPath;
    EXPECT_TRUE(chosen == "C:\\qbpick\\typed.lzh" || chosen == "C:\\qbpick\\sel\\typed.lzh") << chosen;
}

struct StartCase {
    const char* name;
    const char* edit;
    const char* startPath;   // destPath while the dialog is open
    const char* folder;      // where the dialog opens
    const char* nameBox;     // the file name it offers
    bool missingDrive;       // message 17 comes first
};

const StartCase kStartCases[] = {
    { "a root opens in it with the name *", "C:\\", "C:\\*", "C:\\", "*", false },
    { "a folder with a backslash is offered by its name", "C:\\out\\", "C:\\out", "C:\\", "out", false },
    { "an empty edit starts from the default destination", "", "C:\\QuorTemp.lzh", "C:\\", "QuorTemp.lzh", false },
    { "a missing drive starts from the default destination", "Q:\\x\\y.lzh", "C:\\QuorTemp.lzh", "C:\\",
      "QuorTemp.lzh", true },
};

TEST_F(Picker, StartPaths)
{
    app.settings.modeFlags = 0;
    for (const StartCase& c : kStartCases) {
        SCOPED_TRACE(c.name);
        SetWindowTextA(app.destEdit, c.edit);
        DialogSeen message;
        if (c.missingDrive) AnswerNextDialog(IDC_ANSWER0, &message);
        std::string startPath;
        DialogDriver driver;
        driver.steps = { [&](HWND dialog) {
            startPath = app.destPath;
            DialogDriver::Cancel(dialog);
            return true;
        } };
        driver.Arm();
        EXPECT_EQ(0, PickDestination()) << "cancelled";
        EXPECT_EQ(c.startPath, startPath);
        EXPECT_STREQ(c.folder, driver.folder.c_str());
        EXPECT_EQ(c.nameBox, driver.nameBox);
        if (c.missingDrive) {
            EXPECT_NE(std::string::npos, Utf8(message.message).find("Q:\\")) << Utf8(message.message);
        }
        char edit[kPathSize];
        GetWindowTextA(app.destEdit, edit, sizeof edit);
        EXPECT_STREQ(c.edit, edit) << "a cancel leaves the edit";
    }
}

// A folder chosen in an earlier picker does not count in a new one: the
// mark is clear when the dialog comes up (nothing has been selected or
// typed yet), so OK runs the dialog's own handling.
TEST_F(Picker, ChosenFolderIsClearedWhenThePickerOpens)
{
    SetWindowTextA(app.destEdit, "C:\\qbpick\\start");
    app.pickerFolderChosen = 1;
    int chosenAtOpen = -1;
    DialogDriver driver;
    driver.steps = { [&](HWND dialog) {
        chosenAtOpen = app.pickerFolderChosen;
        DialogDriver::PressOk(dialog);
        return true;
    } };
    driver.Arm();
    EXPECT_NE(0, PickDestination());
    EXPECT_EQ(0, chosenAtOpen);
    EXPECT_STREQ("C:\\qbpick\\start", app.destPath);
}

// ---- The folder browser ----------------------------------------------------------------------

class FolderBrowser : public MainWindowTest {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        for (const char* f : { "C:\\qbbrowse", "C:\\work", "C:\\qbbrowse_x.txt" }) RemoveTree(f);
        ASSERT_TRUE(MakeFile("C:\\qbbrowse\\sub\\f.txt"));
        ASSERT_TRUE(MakeFolder("C:\\qbbrowse\\other"));
        ASSERT_TRUE(MakeFolder("C:\\work"));
        ASSERT_TRUE(MakeFile("C:\\qbbrowse_x.txt"));
        strcpy(app.settings.outputFolder, "C:\\qbbrowse\\");
        strcpy(app.settings.workFolder, "C:\\qbbrowse\\other\\");
        for (const char* f : { "C:\\qbbrowse", "C:\\qbbrowse\\sub", "C:\\qbbrowse\\other", "C:\\work" }) ListOnce(f);
    }
    // Wine's folder browser finds a path in its tree by comparing item lists,
    // which hold each folder's access time. Reading a new folder the first
    // time moves its access time (relatime), so a folder that the tree listed
    // before it was first read is not found again. Reading each new folder
    // once here gives the tree and the later look-ups the same time.
    static void ListOnce(const std::string& folder)
    {
        WIN32_FIND_DATAA found;
        HANDLE search = FindFirstFileA((folder + "\\*").c_str(), &found);
        if (search == INVALID_HANDLE_VALUE) return;
        while (FindNextFileA(search, &found)) {}
        FindClose(search);
    }
    void TearDown() override
    {
        MainWindowTest::TearDown();
        for (const char* f : { "C:\\qbbrowse", "C:\\work", "C:\\qbbrowse_x.txt" }) RemoveTree(f);
    }
    // A step that waits until the caption shows the path.
    static std::function<bool(HWND)> WaitForCaption(const std::string& path)
    {
        return [path](HWND dialog) {
            lastCaption() = DialogDriver::Text(dialog);
            return lastCaption() == path;
        };
    }
    static std::string& lastCaption()
    {
        static std::string caption;
        return caption;
    }
    // Drops a path on the browser.
    static std::function<bool(HWND)> Drop(const std::string& path)
    {
        return [path](HWND dialog) {
            SendDrop(dialog, { path });
            return true;
        };
    }
};

TEST_F(FolderBrowser, DropsSelectAndTheChoiceIsStoredWithABackslash)
{
    std::string titleText;
    RECT placed = {};
    HICON icon = nullptr;
    LONG exStyle = 0;
    std::string afterMissing;
    DialogDriver driver;
    driver.steps = {
        WaitForCaption("C:\\qbbrowse"),
        [&](HWND dialog) {
            titleText = DialogDriver::ChildTextContaining(dialog, "C:\\qbbrowse\\");
            GetWindowRect(dialog, &placed);
            icon = (HICON)SendMessageA(dialog, WM_GETICON, ICON_BIG, 0);
            exStyle = GetWindowLongA(dialog, GWL_EXSTYLE);
            return true;
        },
        Drop("C:\\qbbrowse\\sub\\f.txt"), WaitForCaption("C:\\qbbrowse\\sub"),
        Drop("C:\\qbbrowse\\other"), WaitForCaption("C:\\qbbrowse\\other"),
        Drop("C:\\qbbrowse\\missing"),
        [&](HWND dialog) {
            afterMissing = DialogDriver::Text(dialog);
            return true;
        },
        Drop("C:\\qbbrowse_x.txt"), WaitForCaption("C:\\"),
        Drop("C:\\work"), WaitForCaption("C:\\work"),
        [](HWND dialog) {
            PostMessageA(dialog, WM_COMMAND, IDOK, 0);
            return true;
        },
    };
    driver.Arm();
    BrowseOutputFolder();
    EXPECT_EQ(Utf8("C:\\qbbrowse\\  が 現在の デフォルトの出力先フォルダ です。"), Utf8(titleText));
    EXPECT_EQ(driver.steps.size(), driver.next) << "every step ran; the caption was " << lastCaption();
    EXPECT_EQ("C:\\qbbrowse\\other", afterMissing) << "a missing path is ignored";
    EXPECT_EQ(app.appIcon, icon);
    EXPECT_NE(0, exStyle & WS_EX_ACCEPTFILES);
    EXPECT_EQ(app.settings.windowRect[0] + app.frameInsetX, placed.left);
    EXPECT_STREQ("C:\\work\\", app.settings.outputFolder);
    EXPECT_STREQ("C:\\qbbrowse\\other\\", app.settings.workFolder);
}

// The work folder's browser: title message 5, opened on the setting; a
// cancel keeps it. Placed at the main window's top, or higher when its lower
// edge would pass the work area.
TEST_F(FolderBrowser, WorkFolderCancelledAndPlacement)
{
    struct { int top; int workAreaBottom; } rows[] = { { 150, 2000 }, { 900, 1000 } };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.top);
        app.settings.windowRect[0] = 60;
        app.settings.windowRect[1] = row.top;
        app.workAreaBottom = row.workAreaBottom;
        std::string titleText;
        RECT placed = {};
        DialogDriver driver;
        driver.steps = { WaitForCaption("C:\\qbbrowse\\other"), [&](HWND dialog) {
                            titleText = DialogDriver::ChildTextContaining(dialog, "C:\\qbbrowse\\other\\");
                            GetWindowRect(dialog, &placed);
                            DialogDriver::Cancel(dialog);
                            return true;
                        } };
        driver.Arm();
        BrowseWorkFolder();
        EXPECT_EQ(Utf8("C:\\qbbrowse\\other\\  が 現在の QBQ ファイルの作業フォルダです。"), Utf8(titleText));
        EXPECT_STREQ("C:\\qbbrowse\\other\\", app.settings.workFolder);
        EXPECT_EQ(60 + app.frameInsetX, placed.left);
        const int height = placed.bottom - placed.top;
        const int expectedTop = row.top + app.frameInsetY + height > row.workAreaBottom
                                    ? row.workAreaBottom - height
                                    : row.top + app.frameInsetY;
        EXPECT_EQ(expectedTop, placed.top);
    }
}

}  // namespace
