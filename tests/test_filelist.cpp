// The file list: refresh and the automatic extract mode, drops on the list
// and the combos, keys, removal, caret moves, sorting, and the messages of
// the list's subclass procedure.
#include "tests/support/testsupport.h"
#include "lists/filelist.h"
#include "util/pathtext.h"
#include "util/dropnames.h"
#include "ui/resource.h"
#include <algorithm>
#include <string.h>

namespace {

// Fills the main window's real list box with known entries, acts on it by direct call, window
// message, drop or held key, and compares the resulting texts, selection and counters with literal
// tables. Tests derived from this fixture share the global app, so a case sets the settings,
// caret, focus and popupContext it depends on before it acts. Sentinel values such as a count of
// 99 or a popupContext of 77 prove that the code under test wrote the field. Modal dialogs and
// menus block the sending call, so their answer or closing timer is prepared first. The block
// parser is tested on plain byte strings without a window.
class FileListTest : public MainWindowTest {
protected:
    // The folder is removed before the test as well as after it, because files left by an aborted
    // run would turn up in the folder expansions.
    void SetUp() override
    {
        MainWindowTest::SetUp();
        RemoveTree(kRoot);
    }
    void TearDown() override
    {
        RemoveTree(kRoot);
        MainWindowTest::TearDown();
    }
    // Index -1 makes LB_SETSEL act on the whole list, so the selection ends up as exactly the
    // given indexes. Without that first message, marks left by an earlier step would be added to
    // them.
    void Select(const std::vector<int>& indexes)
    {
        SendMessageA(app.fileList, LB_SETSEL, FALSE, -1);
        for (int i : indexes) SendMessageA(app.fileList, LB_SETSEL, TRUE, i);
    }
    static const char kRoot[];
};
const char FileListTest::kRoot[] = "C:\\qbfl";

// Returns the text in the ANSI code page, cut to 255 bytes by the buffer. Comparisons of Japanese
// labels therefore pass both sides through Utf8.
std::string Text(HWND window)
{
    char buffer[256] = "";
    GetWindowTextA(window, buffer, sizeof buffer);
    return buffer;
}

// Takes its argument by value, so sorting leaves the caller's vector in its own order. It is used
// where the order of the result is not part of what is tested.
std::vector<std::string> Sorted(std::vector<std::string> v)
{
    std::sort(v.begin(), v.end());
    return v;
}

// ---- RefreshList --------------------------------------------------------------------

struct RefreshCase {
    const char* name;
    std::vector<std::string> entries;
    // The low bits hold the format (0, 1 or 2, matching the radio buttons), 8 means extract and 16
    // means self-extracting. 0x1A is thus 16 + 8 + 2, and with two entries it loses the 8 and
    // becomes 0x12.
    uint32_t modeBefore;
    // One bit for each format's archiver: 1 for LZH, 2 for ZIP, 4 for 7z. With mask 1 a single ZIP
    // cannot switch to extraction, so mode 9 falls back to 1.
    uint32_t archiverMask;
    uint32_t modeAfter;
    const char* countText;
    // Follows the format in modeAfter, and is -1 when that format has no archiver: format 1 under
    // mask 1 leaves the three buttons unchecked.
    int checkedRadio;  // -1 none
};

TEST_F(FileListTest, RefreshCountsAndDerivesTheActionFromTheContent)
{
    // The folder has to exist on disk, since its name alone looks like an LZH archive. Being a
    // folder, it turns mode 8 into 0, whereas the single a.lzh entries are judged by their
    // extension.
    ASSERT_TRUE(MakeFolder("C:\\qbfl\\data.lzh"));
    const RefreshCase cases[] = {
        { "empty list keeps the mode", {}, 0x11, 7, 0x11, "No List", 1 },
        { "single LZH, self-extracting chosen", { "D:\\a.LZH" }, 16, 7, 8, "1 個", 0 },
        { "LZH and a second entry", { "D:\\a.LZH", "D:\\b.txt" }, 9, 7, 1, "2 個", 1 },
        { "single ZIP without 7-zip32.dll", { "C:\\a.zip" }, 9, 1, 1, "1 個", -1 },
        { "single ZIP", { "C:\\a.zip" }, 0, 7, 9, "1 個", 1 },
        { "single 7z", { "C:\\x.7z" }, 16, 7, 10, "1 個", 2 },
        { "single LZH without UNLHA32.DLL", { "C:\\a.lzh" }, 2, 6, 2, "1 個", 2 },
        { "a folder named like an archive", { "C:\\qbfl\\data.lzh" }, 8, 7, 0, "1 個", 0 },
        { "self-extracting survives two entries", { "C:\\a", "C:\\b" }, 0x1A, 7, 0x12, "2 個", 2 },
        { "other bits are cleared", { "C:\\a.txt" }, 0xFF19, 7, 0x11, "1 個", 1 },
    };
    for (const RefreshCase& c : cases) {
        SetListEntries(c.entries);
        // A wrong count that fits none of the cases, so the check below passes only if RefreshList
        // counts the list box itself.
        app.listCount = 99;
        app.settings.modeFlags = c.modeBefore;
        app.archiverMask = c.archiverMask;
        RefreshList();
        EXPECT_EQ((int)c.entries.size(), app.listCount) << c.name;
        EXPECT_EQ(c.modeAfter, app.settings.modeFlags) << c.name;
        EXPECT_EQ(Utf8(c.countText), Utf8(Text(app.countLabel))) << c.name;
        EXPECT_EQ(!c.entries.empty(), IsWindowEnabled(app.executeButton) != 0) << c.name;
        EXPECT_EQ(!c.entries.empty(), IsWindowEnabled(app.clearListButton) != 0) << c.name;
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(i == c.checkedRadio ? BST_CHECKED : BST_UNCHECKED,
                      SendMessageA(app.formatRadio[i], BM_GETCHECK, 0, 0)) << c.name << " radio " << i;
        // Refreshing derives its results from the entries and must not alter or reorder them.
        EXPECT_EQ(c.entries, ListEntries()) << c.name;
    }
}

struct LabelCase {
    uint32_t mode;
    const char* dest;
    const char* list;
    const char* action;
};

TEST_F(FileListTest, LabelsAndActionTextFollowTheMode)
{
    const LabelCase cases[] = {
        { 0, "圧縮先ファイル", "圧縮されるファイル", "圧 縮" },
        { 2, "圧縮先ファイル", "圧縮されるファイル", "圧 縮" },
        { 9, "解凍先フォルダ-", "解凍するファイル", "解 凍" },
        { 16, "圧縮先ファイル", "圧縮されるファイル", "SFX圧縮" },
        { 18, "圧縮先ファイル", "圧縮されるファイル", "SFX圧縮" },
    };
    // A single LZH entry is what makes RefreshList choose extraction. If RefreshLabels derived the
    // mode too, mode 0 would come back as 8 here.
    SetListEntries({ "C:\\a.lzh" });
    // A marker text: RefreshLabels has to leave the count label alone, and an updated count would
    // overwrite it.
    SetWindowTextA(app.countLabel, "unchanged");
    for (const LabelCase& c : cases) {
        app.settings.modeFlags = c.mode;
        RefreshLabels();
        EXPECT_EQ(c.mode, app.settings.modeFlags) << "labels only never changes the mode";
        EXPECT_EQ(Utf8(c.dest), Utf8(Text(app.destLabel))) << c.mode;
        EXPECT_EQ(Utf8(c.list), Utf8(Text(app.listLabel))) << c.mode;
        EXPECT_EQ(Utf8(c.action), Utf8(Text(app.actionButton))) << c.mode;
    }
    EXPECT_EQ("unchanged", Text(app.countLabel));
}

TEST_F(FileListTest, HorizontalExtentIsTheWidestEntryPlusFour)
{
    SetListEntries({});
    RefreshList();
    // An empty list has a widest entry of 0, so just the margin of 4 remains.
    EXPECT_EQ(4, SendMessageA(app.fileList, LB_GETHORIZONTALEXTENT, 0, 0));
    const std::string wide = "C:\\" + std::string(120, 'W');
    // The wide entry stands in the middle, so measuring just the first or the last entry would
    // give too small an extent.
    SetListEntries({ "C:\\a", wide, "C:\\bb" });
    RefreshList();
    SIZE size;
    ASSERT_TRUE(GetTextExtentPoint32A(app.listDC, wide.c_str(), (int)wide.size(), &size));
    EXPECT_EQ(size.cx + 4, SendMessageA(app.fileList, LB_GETHORIZONTALEXTENT, 0, 0));
}

// ---- Drops ----------------------------------------------------------------------------

// Files and folders for the drop cases.
void MakeDropTree()
{
    MakeFile("C:\\qbfl\\drop\\f1.txt");
    MakeFile("C:\\qbfl\\drop\\f2.dat");
    MakeFile("C:\\qbfl\\drop\\g.lzh");
    // A file one level further down. It is in none of the expected lists, because expanding a
    // folder takes the files directly in it and neither enters nor lists its subfolders.
    MakeFile("C:\\qbfl\\drop\\sub\\inner.txt");
    MakeFolder("C:\\qbfl\\drop\\sub2");
    MakeFolder("C:\\qbfl\\empty");
    // Both lines end in CR LF, yet reading such a file as a list must give two entries, with no
    // empty third one after the last line end.
    MakeFile("C:\\qbfl\\notes.TXT", "C:\\listed\\one\r\nC:\\listed\\two\r\n");
    MakeFile("C:\\qbfl\\list.lst", "C:\\listed\\one\r\nC:\\listed\\two\r\n");
    MakeFile("C:\\qbfl\\other.txt");
    MakeFile("C:\\qbfl\\Photo.JPEG");
    MakeFile("C:\\qbfl\\noext");
}

// The values index the buttons array in DropsOnTheList, so the order here and there must stay the
// same: TakeName is 1 and picks IDC_ANSWER0, ReadList is 2 and picks IDC_ANSWER2.
enum Answer { NoQuestion, TakeName, ReadList, Cancel };

struct DropCase {
    const char* name;
    int storeFolderInfo;
    int listDrop;
    // Ctrl reverses both options for the one drop. With storeFolderInfo 0 a folder is then kept
    // instead of expanded, and with listDrop 0 a single list text then brings up the question.
    bool ctrl;
    // Filters what is found inside a dropped folder, not the files dropped by themselves: with
    // *.lzh, other.txt and noext are still added while the folder yields just g.lzh.
    const char* wildcard;
    std::vector<std::string> dropped;
    Answer answer;
    std::vector<std::string> entries;  // compared as sets: the search order is the file system's
};

TEST_F(FileListTest, DropsOnTheList)
{
    MakeDropTree();
    const std::vector<std::string> folderFiles = { "C:\\qbfl\\drop\\f1.txt", "C:\\qbfl\\drop\\f2.dat",
                                                   "C:\\qbfl\\drop\\g.lzh" };
    const DropCase cases[] = {
        { "folder expanded", 0, 1, false, "", { "C:\\qbfl\\drop" }, NoQuestion, folderFiles },
        { "folder with a backslash expanded", 0, 1, false, "", { "C:\\qbfl\\drop\\" }, NoQuestion, folderFiles },
        { "folder with Ctrl kept", 0, 1, true, "", { "C:\\qbfl\\drop" }, NoQuestion, { "C:\\qbfl\\drop" } },
        { "folder kept with StoreFolderInfo", 1, 1, false, "", { "C:\\qbfl\\drop" }, NoQuestion, { "C:\\qbfl\\drop" } },
        { "StoreFolderInfo and Ctrl expand", 1, 1, true, "", { "C:\\qbfl\\drop" }, NoQuestion, folderFiles },
        { "folder through the wildcard", 0, 1, false, "*.txt", { "C:\\qbfl\\drop" }, NoQuestion, { "C:\\qbfl\\drop\\f1.txt" } },
        { "empty folder adds nothing", 0, 1, false, "", { "C:\\qbfl\\empty" }, NoQuestion, {} },
        { "files and a folder", 0, 1, false, "*.lzh", { "C:\\qbfl\\other.txt", "C:\\qbfl\\drop", "C:\\qbfl\\noext" },
          NoQuestion, { "C:\\qbfl\\other.txt", "C:\\qbfl\\drop\\g.lzh", "C:\\qbfl\\noext" } },
        { "one list text asks, name taken", 0, 1, false, "", { "C:\\qbfl\\notes.TXT" }, TakeName, { "C:\\qbfl\\notes.TXT" } },
        { "one list text asks, cancelled", 0, 1, false, "", { "C:\\qbfl\\notes.TXT" }, Cancel, { "C:\\qbfl\\notes.TXT" } },
        { "one list text with Ctrl", 0, 1, true, "", { "C:\\qbfl\\notes.TXT" }, NoQuestion, { "C:\\qbfl\\notes.TXT" } },
        { "two list texts", 0, 1, false, "", { "C:\\qbfl\\notes.TXT", "C:\\qbfl\\other.txt" }, NoQuestion,
          { "C:\\qbfl\\notes.TXT", "C:\\qbfl\\other.txt" } },
        { "ListDrop clear", 0, 0, false, "", { "C:\\qbfl\\list.lst" }, NoQuestion, { "C:\\qbfl\\list.lst" } },
        { "ListDrop clear with Ctrl asks", 0, 0, true, "", { "C:\\qbfl\\list.lst" }, TakeName, { "C:\\qbfl\\list.lst" } },
        { "list text read as a list", 0, 1, false, "", { "C:\\qbfl\\list.lst" }, ReadList,
          { "C:\\listed\\one", "C:\\listed\\two" } },
        { "missing file", 0, 1, false, "", { "C:\\qbfl\\gone.zip" }, NoQuestion, { "C:\\qbfl\\gone.zip" } },
    };
    for (const DropCase& c : cases) {
        SetListEntries({});
        RefreshList();
        app.settings.options[StoreFolderInfo] = c.storeFolderInfo;
        app.settings.options[ListDrop] = c.listDrop;
        SetWindowTextA(app.filterCombo, c.wildcard);
        // Starts at 0 so that the -1 expected after reading a list text is a visible change.
        app.activeCombo = 0;
        DialogSeen seen;
        const int buttons[] = { 0, IDC_ANSWER0, IDC_ANSWER2, IDCANCEL };
        // The answer must be armed before the drop is sent. SendDrop does not come back while the
        // question is open, so nothing after it could press a button.
        if (c.answer != NoQuestion) AnswerNextDialog(buttons[c.answer], &seen);
        {
            // The key is held for the inner block alone. Its end releases Ctrl, so neither the
            // checks nor the next case run with it down.
            KeysHeld keys(c.ctrl ? std::vector<WORD>{ VK_CONTROL } : std::vector<WORD>{});
            SendDrop(app.fileList, c.dropped);
        }
        // Counts the question in both directions: a case marked NoQuestion fails if one appears,
        // and the others fail if none does.
        EXPECT_EQ(c.answer != NoQuestion ? 1 : 0, DialogsAnswered()) << c.name;
        if (c.answer != NoQuestion) {
            EXPECT_EQ(Utf8("リスト テキスト ファイルが選択されました。\r\nファイル名をそのまま取り込みますか\r\n"
                           "ファイルリストを取り込みますか ？\n"), Utf8(seen.message)) << c.name;
            EXPECT_EQ(Utf8("ファイル名をそのまま取り込む"), Utf8(seen.buttonText[0])) << c.name;
            EXPECT_FALSE(seen.buttonVisible[1]) << c.name;
            EXPECT_EQ(Utf8("リストファイルとして読み込む"), Utf8(seen.buttonText[2])) << c.name;
        }
        if (c.answer == ReadList) {
            EXPECT_EQ(-1, app.activeCombo) << c.name;
        }
        EXPECT_EQ(Sorted(c.entries), Sorted(ListEntries())) << c.name;
        EXPECT_EQ((int)c.entries.size(), app.listCount) << c.name << ": the list was refreshed";
        // Clears the count and any unused answer, so the next case again expects exactly 0 or 1.
        ForgetDialogAnswers();
    }
    app.ctrlHeld = 0;
}

// ---- The names of a drop block ----------------------------------------------------

// A DROPFILES header (first name at 20, the wide flag) followed by the payload.
std::string DropBlock(const std::string& payload, bool wide, uint32_t first = 20)
{
    // The payload starts at byte 20 whatever first says, which lets a case give an offset that is
    // wrong. The offset is the header's first field and the wide flag lies at byte 16, both stored
    // low byte first.
    std::string block(20, '\0');
    memcpy(&block[0], &first, 4);
    block[16] = wide ? 1 : 0;
    return block + payload;
}

// Takes the length explicitly because the text contains zero units, where a string function would
// stop. Units are stored low byte first, so 0x8868 becomes the bytes 68 88.
std::string Wide(const wchar_t* text, size_t units)
{
    std::string bytes;
    for (size_t i = 0; i < units; ++i) {
        bytes += (char)(text[i] & 0xFF);
        bytes += (char)(text[i] >> 8);
    }
    return bytes;
}

struct BlockCase {
    const char* name;
    std::string block;
    bool opens;
    // Offsets are in bytes from the start of the block, while lengths are in characters of the
    // block's own width. In the wide case the second name starts at 20 + 3 * 2 = 26 and has length
    // 1.
    std::vector<std::pair<size_t, size_t>> names;  // offset, length in units
};

TEST(DropNames, WalksTheBlockWithinItsSize)
{
    // A name counts only if its terminator lies inside the block: "a\0bc" gives "a" and drops
    // "bc". The empty name that closes the list may be missing. In the odd-ended wide block the
    // last single byte is no full unit, so it cannot end "ab".
    const BlockCase cases[] = {
        { "two names", DropBlock(std::string("a\0bb\0\0", 6), false), true, { { 20, 1 }, { 22, 2 } } },
        { "no names", DropBlock(std::string("\0\0", 2), false), true, {} },
        { "unterminated", DropBlock("abc", false), true, {} },
        { "second unterminated", DropBlock(std::string("a\0bc", 4), false), true, { { 20, 1 } } },
        { "no list terminator", DropBlock(std::string("a\0", 2), false), true, { { 20, 1 } } },
        { "wide", DropBlock(Wide(L"ab\0\x8868\0\0", 6), true), true, { { 20, 2 }, { 26, 1 } } },
        { "wide, odd end", DropBlock(Wide(L"ab", 2) + "c", true), true, {} },
        { "first name past the end", DropBlock("a", false, 40), false, {} },
        { "first name inside the header", DropBlock("a", false, 8), false, {} },
        { "short header", std::string(12, '\0'), false, {} },
    };
    for (const BlockCase& c : cases) {
        // Left uninitialised on purpose of the walk below, which also runs when opening fails.
        // OpenDropNames must therefore leave a state in which NextDropName returns 0 at once.
        DropNames names;
        EXPECT_EQ(c.opens, OpenDropNames(&names, c.block.data(), c.block.size()) != 0) << c.name;
        std::vector<std::pair<size_t, size_t>> got;
        size_t start, length;
        while (NextDropName(&names, &start, &length)) got.push_back({ start, length });
        EXPECT_EQ(c.names, got) << c.name;
    }
}

// A drop with Unicode names, as Explorer makes it.
TEST_F(FileListTest, WideNamesOfADropBecomeAnsiEntries)
{
    std::wstring names = L"C:\\qbfl\\\x8868.txt";   // 表.txt
    // The terminators are appended one by one, because assigning or adding a wide literal stops at
    // its first zero.
    names += L'\0';
    names += L"C:\\qbfl\\a.txt";
    names += L'\0';
    std::wstring tooLong = L"C:\\";
    // Together with "C:\\" this makes 133 wide characters but 3 + 130 * 2 = 263 bytes. The name
    // passes a limit measured in characters and fails it only after conversion, so it must be left
    // out whole, not cut.
    for (int i = 0; i < 130; ++i) tooLong += L'\x8868';  // 260 bytes in code page 932
    names += tooLong + L'\0';
    // This second zero in a row is the empty name that ends the list.
    names += L'\0';
    std::string block = DropBlock(Wide(names.c_str(), names.size()), true);
    HGLOBAL handle = GlobalAlloc(GMEM_MOVEABLE, block.size());
    memcpy(GlobalLock(handle), block.data(), block.size());
    GlobalUnlock(handle);
    SendMessageA(app.fileList, WM_DROPFILES, (WPARAM)handle, 0);
    // Compared unsorted: the names must be added in the order in which the block holds them.
    EXPECT_EQ((std::vector<std::string>{ "C:\\qbfl\\表.txt", "C:\\qbfl\\a.txt" }), ListEntries());
    EXPECT_EQ(2, app.listCount);
}

// Makes a file through the wide API with the \\?\ form, which lets a path
// pass MAX_PATH.
bool MakeLongFile(const std::string& path)
{
    std::wstring wide = L"\\\\?\\";
    // Widens byte by byte, which is right for ASCII paths only. The cast to unsigned char keeps
    // bytes from 0x80 up from being sign-extended.
    for (char ch : path) wide += (wchar_t)(unsigned char)ch;
    HANDLE file = CreateFileW(wide.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    CloseHandle(file);
    return true;
}

TEST_F(FileListTest, FolderExpansionSkipsNamesThatWouldPassThePathLimit)
{
    // A folder of 200 bytes: 58 bytes of name still fit, 60 do not.
    std::string folder = "C:\\qbfl\\" + std::string(191, 'f');
    // 8 bytes of "C:\\qbfl\\" and 191 of 'f' make 199, and the separator brings it to 200. The
    // file names below are sized to land on either side of 259, the longest path that fits
    // MAX_PATH with its terminating zero.
    ASSERT_EQ(199u, folder.size());
    ASSERT_TRUE(MakeFolder(folder));
    const std::string fits = std::string(55, 'a') + ".txt";      // 200 + 59 = 259
    const std::string tooLong = std::string(56, 'b') + ".txt";   // 200 + 60 = 260
    ASSERT_TRUE(MakeFile(folder + "\\" + fits));
    ASSERT_TRUE(MakeLongFile(folder + "\\" + tooLong));
    // A short name that sorts after the overlong one. It would be lost if the expansion stopped at
    // the name it has to skip.
    ASSERT_TRUE(MakeFile(folder + "\\c.txt"));
    app.settings.options[StoreFolderInfo] = 0;
    SetWindowTextA(app.filterCombo, "");
    SendDrop(app.fileList, { folder });
    std::vector<std::string> expected = { folder + "\\" + fits, folder + "\\c.txt" };
    EXPECT_EQ(Sorted(expected), Sorted(ListEntries()));
    for (const std::string& e : ListEntries()) EXPECT_LE(e.size(), 259u);

    // A wildcard that would not fit behind the folder finds nothing.
    SetListEntries({});
    // The pattern is 71 bytes, so folder, separator and pattern would need 199 + 1 + 71 = 271. The
    // drop must then add nothing rather than search with a shortened pattern.
    SetWindowTextA(app.filterCombo, ("*" + std::string(70, '?')).c_str());
    SendDrop(app.fileList, { folder });
    EXPECT_TRUE(ListEntries().empty());
}

struct ComboDropCase {
    const char* name;
    // Index into app.combo and second argument of AddDroppedFiles: 0 is the destination history, 1
    // the wildcard history.
    int target;
    std::vector<std::string> dropped;
    std::vector<std::string> history;
};

TEST_F(FileListTest, DropsOnTheCombosGoToTheirHistories)
{
    MakeDropTree();
    // Destinations take the dropped paths as they are. Wildcards take the extension alone, in
    // lower case behind "*.", so Photo.JPEG becomes *.jpeg; a folder or a name without extension
    // adds nothing. C:\\x.7Z is not created, yet still offers *.7z.
    const ComboDropCase cases[] = {
        { "paths to the destinations", 0, { "C:\\qbfl\\drop", "C:\\qbfl\\g.lzh" }, { "C:\\qbfl\\drop", "C:\\qbfl\\g.lzh" } },
        { "extension to the wildcards", 1, { "C:\\qbfl\\Photo.JPEG" }, { "*.jpeg" } },
        { "folders and bare names offer nothing", 1, { "C:\\qbfl\\drop", "C:\\qbfl\\noext" }, {} },
        { "several extensions", 1, { "C:\\qbfl\\other.txt", "C:\\qbfl\\drop\\g.lzh", "C:\\x.7Z" }, { "*.txt", "*.lzh", "*.7z" } },
    };
    for (const ComboDropCase& c : cases) {
        HWND combo = app.combo[c.target];
        SendMessageA(combo, CB_RESETCONTENT, 0, 0);
        HDROP drop = MakeDrop(c.dropped);
        AddDroppedFiles(drop, c.target);
        std::vector<std::string> got;
        int n = (int)SendMessageA(combo, CB_GETCOUNT, 0, 0);
        for (int i = 0; i < n; ++i) {
            char text[kPathSize] = "";
            SendMessageA(combo, CB_GETLBTEXT, i, (LPARAM)text);
            got.push_back(text);
        }
        EXPECT_EQ(Sorted(c.history), Sorted(got)) << c.name;
        // A drop meant for a combo must not reach the file list as well.
        EXPECT_TRUE(ListEntries().empty()) << c.name;
    }
}

// ---- Keys --------------------------------------------------------------------------------

struct KeyCase {
    const char* name;
    std::vector<WORD> held;
    UINT key;
    // 1 means the key is consumed, 0 that it is left to the list box. A alone returns 1 although
    // it changes nothing.
    int handled;
    std::vector<std::string> entriesAfter;
    std::vector<int> selectedAfter;
};

TEST_F(FileListTest, KeysOfTheList)
{
    const std::vector<std::string> abc = { "a", "b", "c" };
    // Each case starts with entry 0 selected and the caret on entry 1. Left shows the difference:
    // it moves "b", the caret entry, to the front, and the mark stays with "a", which is now at
    // index 1.
    const KeyCase cases[] = {
        { "Enter selects the caret entry", {}, VK_RETURN, 1, abc, { 0, 1 } },
        { "Ctrl+Enter too", { VK_CONTROL }, VK_RETURN, 1, abc, { 0, 1 } },
        { "Right moves it down", {}, VK_RIGHT, 1, { "a", "c", "b" }, { 0 } },
        { "Left moves it up", {}, VK_LEFT, 1, { "b", "a", "c" }, { 1 } },
        { "Delete removes the selected", {}, VK_DELETE, 1, { "b", "c" }, {} },
        { "Shift+Delete removes the others", { VK_SHIFT }, VK_DELETE, 1, { "a" }, { 0 } },
        { "Ctrl+A selects all", { VK_CONTROL }, 'A', 1, abc, { 0, 1, 2 } },
        { "Shift+A deselects all", { VK_SHIFT }, 'A', 1, abc, {} },
        { "A alone does nothing", {}, 'A', 1, abc, { 0 } },
        { "Ctrl+X cuts everything", { VK_CONTROL }, 'X', 1, {}, {} },
        { "B is not handled", {}, 'B', 0, abc, { 0 } },
        { "Ctrl+B is not handled", { VK_CONTROL }, 'B', 0, abc, { 0 } },
        { "Down is left to the list box", {}, VK_DOWN, 0, abc, { 0 } },
    };
    for (const KeyCase& c : cases) {
        SetListEntries(abc);
        RefreshList();
        Select({ 0 });
        SendMessageA(app.fileList, LB_SETCARETINDEX, 1, 0);
        // Focus starts outside the list, so the check after a handled key proves that ListKeyDown
        // brought it there.
        SetFocus(app.mainWindow);
        app.activeCombo = 1;
        int handled;
        {
            KeysHeld keys(c.held);
            handled = ListKeyDown(c.key);
        }
        EXPECT_EQ(c.handled, handled) << c.name;
        EXPECT_EQ(c.entriesAfter, ListEntries()) << c.name;
        EXPECT_EQ(c.selectedAfter, SelectedIndexes()) << c.name;
        EXPECT_EQ((int)c.entriesAfter.size(), app.listCount) << c.name;
        bool ctrl = std::find(c.held.begin(), c.held.end(), VK_CONTROL) != c.held.end();
        // Holding Ctrl resets activeCombo to -1 even for a key that is not handled, such as
        // Ctrl+B; without Ctrl the 1 set above stays.
        EXPECT_EQ(ctrl ? -1 : 1, app.activeCombo) << c.name;
        if (handled) {
            EXPECT_EQ(app.fileList, GetFocus()) << c.name;
        }
    }
}

TEST_F(FileListTest, EnterTwiceRestoresAndKeysArriveThroughTheSubclass)
{
    SetListEntries({ "a", "b" });
    RefreshList();
    SendMessageA(app.fileList, LB_SETCARETINDEX, 0, 0);
    // Sent to the window instead of calling ListKeyDown, so the key takes the way through the
    // subclass procedure. The first Enter marks the caret entry and the second one takes the mark
    // off.
    SendMessageA(app.fileList, WM_KEYDOWN, VK_RETURN, 0);
    EXPECT_EQ(std::vector<int>{ 0 }, SelectedIndexes());
    SendMessageA(app.fileList, WM_KEYDOWN, VK_RETURN, 0);
    EXPECT_TRUE(SelectedIndexes().empty());
    // The list box's own handling still runs for keys the list leaves alone.
    SendMessageA(app.fileList, WM_KEYDOWN, VK_END, 0);
    EXPECT_EQ(1, SendMessageA(app.fileList, LB_GETCARETINDEX, 0, 0));
}

// Ctrl+V pastes as a paste without Ctrl does: at the end of the list, not at the caret.
TEST_F(FileListTest, CtrlVPastesWithoutCtrl)
{
    SetListEntries({ "a", "b", "c" });
    RefreshList();
    // The caret stands on "b". If the paste used it, the new lines would land in the middle
    // instead of after "c".
    SendMessageA(app.fileList, LB_SETCARETINDEX, 1, 0);
    app.popupContext = 0;
    SetClipboardUnicode("C:\\x1\r\nC:\\x2\r\n");
    {
        KeysHeld keys({ VK_CONTROL });
        EXPECT_EQ(1, ListKeyDown('V'));
    }
    EXPECT_EQ(-1, app.activeCombo);
    EXPECT_EQ((std::vector<std::string>{ "a", "b", "c", "C:\\x1", "C:\\x2" }), ListEntries());
    EXPECT_EQ(5, app.listCount);
}

// ---- Removing and inverting ------------------------------------------------------------------

enum RemoveAct { RemoveSelected, RemoveUnselected, Invert, RemoveOnPopup };

struct RemoveCase {
    const char* name;
    RemoveAct act;
    // Counts from 1, unlike the selection indexes: 2 means "b" and 5 the last of five entries. -1
    // and 6 name no entry and must remove nothing.
    int popupContext;
    std::vector<int> selected;
    std::vector<std::string> entriesAfter;
    std::vector<int> selectedAfter;
};

TEST_F(FileListTest, RemoveAndInvert)
{
    const std::vector<std::string> five = { "a", "b", "c", "d", "e" };
    // selectedAfter holds positions in the shortened list. Removing the popup's entry "b" with 1
    // and 2 selected leaves "c" selected, now at index 1; keeping only 1 and 3 leaves both
    // selected as 0 and 1.
    const RemoveCase cases[] = {
        { "remove the selected", RemoveSelected, 0, { 1, 3 }, { "a", "c", "e" }, {} },
        { "remove the unselected", RemoveUnselected, 0, { 1, 3 }, { "b", "d" }, { 0, 1 } },
        { "nothing selected, remove the unselected", RemoveUnselected, 0, {}, {}, {} },
        { "nothing selected, remove the selected", RemoveSelected, 0, {}, five, {} },
        { "invert", Invert, 0, { 0, 4 }, five, { 1, 2, 3 } },
        { "invert with nothing selected", Invert, 0, {}, five, { 0, 1, 2, 3, 4 } },
        { "the popup's entry", RemoveOnPopup, 2, { 1, 2 }, { "a", "c", "d", "e" }, { 1 } },
        { "popup on no entry", RemoveOnPopup, -1, {}, five, {} },
        { "popup past the end", RemoveOnPopup, 6, {}, five, {} },
        { "popup on the last", RemoveOnPopup, 5, {}, { "a", "b", "c", "d" }, {} },
    };
    for (const RemoveCase& c : cases) {
        SetListEntries(five);
        RefreshList();
        Select(c.selected);
        app.popupContext = c.popupContext;
        switch (c.act) {
        case RemoveSelected: RemoveEntries(Entries::Selected); break;
        case RemoveUnselected: RemoveEntries(Entries::Unselected); break;
        case Invert: InvertSelection(); break;
        case RemoveOnPopup: RemovePopupEntry(); break;
        }
        EXPECT_EQ(c.entriesAfter, ListEntries()) << c.name;
        EXPECT_EQ(c.selectedAfter, SelectedIndexes()) << c.name;
        EXPECT_EQ((int)c.entriesAfter.size(), app.listCount) << c.name;
    }
    // Inverting twice restores the selection.
    SetListEntries(five);
    Select({ 1, 2 });
    // Covers a mixed selection: 1 and 2 become 0, 3 and 4, and the second call turns them back.
    InvertSelection();
    InvertSelection();
    EXPECT_EQ((std::vector<int>{ 1, 2 }), SelectedIndexes());
}

TEST_F(FileListTest, RemovingManyEntriesAtOnce)
{
    // Enough deletions to take the one-pass rebuild; the result is the same.
    for (int invert = 0; invert < 2; ++invert) {
        std::vector<std::string> entries, kept;
        std::vector<int> selected, keptSelected;
        for (int i = 0; i < 500; ++i) {
            entries.push_back("C:\\many\\" + std::to_string(i) + (i % 7 ? ".txt" : ".lzh"));
            // Two of three entries are selected, 333 of the 500. Removing the selected keeps 167
            // and no marks; removing the unselected keeps 333, all of them still selected.
            bool sel = (i % 3) != 0;
            if (sel) selected.push_back(i);
            if (sel == (invert != 0)) {
                // The size of kept before the entry is added is the entry's new index, so this
                // line must come before the push_back.
                if (sel) keptSelected.push_back((int)kept.size());
                kept.push_back(entries.back());
            }
        }
        SetListEntries(entries);
        RefreshList();
        Select(selected);
        RemoveEntries(invert ? Entries::Unselected : Entries::Selected);
        EXPECT_EQ(kept, ListEntries()) << "invert " << invert;
        EXPECT_EQ(keptSelected, SelectedIndexes()) << "invert " << invert;
        EXPECT_EQ((int)kept.size(), app.listCount);
    }
}

// ---- Moving the caret entry ---------------------------------------------------------------------

struct MoveCase {
    const char* name;
    // caret is the index before the move, and down is 1 for down and 0 for up.
    int caret, down;
    std::vector<int> selected;
    std::vector<std::string> entriesAfter;
    std::vector<int> selectedAfter;
    int caretAfter;
};

TEST_F(FileListTest, MoveCaretEntry)
{
    // Marks travel with their entries. In "up with its mark", "b" goes from 1 to 0 together with
    // its mark, the unmarked "a" takes 1 and "c" stays selected at 2. At either end of the list
    // nothing moves and the caret stays.
    const MoveCase cases[] = {
        { "down", 0, 1, { 0 }, { "b", "a", "c" }, { 1 }, 1 },
        { "up", 2, 0, {}, { "a", "c", "b" }, {}, 1 },
        { "up with its mark", 1, 0, { 1, 2 }, { "b", "a", "c" }, { 0, 2 }, 0 },
        { "up from the first", 0, 0, { 0 }, { "a", "b", "c" }, { 0 }, 0 },
        { "down from the last", 2, 1, { 2 }, { "a", "b", "c" }, { 2 }, 2 },
    };
    for (const MoveCase& c : cases) {
        SetListEntries({ "a", "b", "c" });
        RefreshList();
        Select(c.selected);
        SendMessageA(app.fileList, LB_SETCARETINDEX, c.caret, 0);
        MoveCaretEntry(c.down);
        EXPECT_EQ(c.entriesAfter, ListEntries()) << c.name;
        EXPECT_EQ(c.selectedAfter, SelectedIndexes()) << c.name;
        EXPECT_EQ(c.caretAfter, SendMessageA(app.fileList, LB_GETCARETINDEX, 0, 0)) << c.name;
    }
    // A single entry has no neighbour to change places with.
    SetListEntries({ "only" });
    RefreshList();
    MoveCaretEntry(1);
    EXPECT_EQ(std::vector<std::string>{ "only" }, ListEntries());
}

// ---- Sorting ------------------------------------------------------------------------------------------

struct SortCase {
    const char* name;
    int descending, byName;
    std::vector<std::string> entries;
    std::vector<std::string> sorted;
    // The selection after sorting marks duplicates: an entry is selected if an equal key stands
    // before it. For "x", "X", "x", "y" these are 1 and 2, and the first copy stays unmarked.
    std::vector<int> selected;
};

TEST_F(FileListTest, SortOrdersAndMarksDuplicates)
{
    const SortCase cases[] = {
        { "ascending, equal keys keep their order", 0, 0, { "b", "A", "a" }, { "A", "a", "b" }, { 1 } },
        { "by name", 0, 1, { "C:\\y\\f.txt", "D:\\f.TXT", "C:\\a.txt" },
          { "C:\\a.txt", "C:\\y\\f.txt", "D:\\f.TXT" }, { 2 } },
        { "descending", 1, 0, { "b", "A", "c", "a" }, { "c", "b", "A", "a" }, { 3 } },
        { "three copies", 0, 0, { "x", "X", "y", "x" }, { "x", "X", "x", "y" }, { 1, 2 } },
        { "by name, a double-byte name", 0, 1, { "C:\\z\\表", "C:\\表\\b", "C:\\a\\表" },
          { "C:\\表\\b", "C:\\z\\表", "C:\\a\\表" }, { 2 } },
    };
    for (const SortCase& c : cases) {
        SetListEntries(c.entries);
        RefreshList();
        // Entry 0 is selected beforehand to show that sorting discards the old selection; in the
        // expected results it is unmarked.
        Select({ 0 });
        SortList(c.descending, c.byName);
        EXPECT_EQ(c.sorted, ListEntries()) << c.name;
        EXPECT_EQ(c.selected, SelectedIndexes()) << c.name;
    }
    SetListEntries({ "only" });
    Select({ 0 });
    SortList(0, 0);
    EXPECT_EQ(std::vector<int>{ 0 }, SelectedIndexes()) << "one entry is left as it is";
}

// The selection sort from the end of the list, word for word, on the list box.
void TranscribedSort(int descending, int byName)
{
    // Fills the places from the last to the second, taking for place a the greatest entry at or
    // before it, or the smallest when descending. It relies on app.listCount matching the list
    // box, and with fewer than two entries it leaves even the selection alone.
    HWND list = app.fileList;
    if (app.listCount <= 1) return;
    char candidate[kPathSize], other[kPathSize];
    for (int a = app.listCount - 1; a >= 1; --a) {
        int c = a;
        bool marked = false;
        SendMessageA(list, LB_GETTEXT, a, (LPARAM)candidate);
        for (int n = a - 1; n >= 0; --n) {
            SendMessageA(list, LB_GETTEXT, n, (LPARAM)other);
            // Both keys are found anew on every pass, because candidate may have been overwritten
            // in the pass before and its last separator may now lie elsewhere.
            char* kc = byName ? FindLastSeparator(candidate, kSepNoCut | '\\') : candidate;
            char* ko = byName ? FindLastSeparator(other, kSepNoCut | '\\') : other;
            int order = lstrcmpiA(ko, kc);
            // The comparison is strict, so among equal keys the one nearest the end stays the
            // candidate and equal entries keep their order.
            if (descending ? order < 0 : order > 0) {
                c = n;
                strcpy(candidate, other);
                // The mark belonged to the former candidate. For "b", "A", "a" the last "a" is
                // marked on meeting "A", but "b" then takes the place and has no equal.
                marked = false;
            } else if (order == 0) {
                marked = true;
            }
        }
        if (c != a) {
            // Inserting first keeps index c valid, since c lies before a. The deletion then shifts
            // the copy from a + 1 down to a: "b A a" becomes "b A a b" and then "A a b".
            SendMessageA(list, LB_INSERTSTRING, a + 1, (LPARAM)candidate);
            SendMessageA(list, LB_DELETESTRING, c, 0);
        }
        // Sets the mark for place a outright, so whatever selection the moved entries brought
        // along does not matter. Place 0 is not reached by the loop and is cleared after it.
        SendMessageA(list, LB_SETSEL, marked, a);
    }
    SendMessageA(list, LB_SETSEL, FALSE, 0);
}

TEST_F(FileListTest, FastSortMatchesTheSelectionSortOnRandomLists)
{
    // Mixes letter case, separators and double-byte characters whose second byte is the backslash
    // code, so that equal keys and misleading separators come up often.
    const char* const pieces[] = { "a", "A", "b", "B", "z", "Z", "表", "ソ", "能", "ｱ", "1", "_", "-", ".", " ", "\\", "C:\\", "ab" };
    const int pieceCount = (int)(sizeof pieces / sizeof pieces[0]);
    uint32_t seed = 12345;
    // A generator with a fixed seed gives the same lists on each run, so a failing round can be
    // repeated. The product wraps as unsigned arithmetic, and range must be above 0.
    auto next = [&seed](int range) {
        seed = seed * 1103515245u + 12345u;
        return (int)((seed >> 16) % (uint32_t)range);
    };
    int compared = 0;
    for (int round = 0; round < 48; ++round) {
        std::vector<std::string> entries;
        int n = 2 + next(40);
        for (int i = 0; i < n; ++i) {
            // The test for i > 0 comes first because next(i) divides by i and there is no earlier
            // entry to copy. About one entry in four becomes an exact duplicate.
            if (i > 0 && next(4) == 0) {
                entries.push_back(entries[next(i)]);  // an exact duplicate
                continue;
            }
            std::string e;
            int parts = 1 + next(5);
            for (int p = 0; p < parts; ++p) e += pieces[next(pieceCount)];
            entries.push_back(e);
        }
        std::vector<int> selected;
        for (int i = 0; i < n; ++i)
            if (next(2)) selected.push_back(i);
        // The two low bits of round run through the four combinations of direction and key, twelve
        // rounds for each.
        const int descending = round & 1, byName = (round >> 1) & 1;

        SetListEntries(entries);
        Select(selected);
        TranscribedSort(descending, byName);
        std::vector<std::string> expected = ListEntries();
        std::vector<int> expectedSelection = SelectedIndexes();

        // The reference sort has changed the list box, so entries and selection are put back for
        // SortList to start from the same state.
        SetListEntries(entries);
        Select(selected);
        SortList(descending, byName);
        EXPECT_EQ(expected, ListEntries()) << "round " << round;
        EXPECT_EQ(expectedSelection, SelectedIndexes()) << "round " << round;
        compared += n;
    }
    // Two entries a round would give only 96, so this fails if the generator yields mostly tiny
    // lists that prove little.
    EXPECT_GT(compared, 500);
}

// ---- The list's commands through the dispatcher ------------------------------------------

struct CommandCase {
    const char* name;
    WPARAM command;
    std::vector<WORD> held;
    std::vector<int> selected;
    int popupContext;
    std::vector<std::string> entriesAfter;
    std::vector<int> selectedAfter;
};

TEST_F(FileListTest, ListCommandsSentAsWmCommand)
{
    const std::vector<std::string> bAa = { "b", "A", "a" };
    // The same command branches on the held key: IDM_CLEARLIST empties the list, with Ctrl drops
    // the selected "b", and with Shift keeps just "b".
    const CommandCase cases[] = {
        { "invert", IDM_INVERT, {}, { 0 }, 0, bAa, { 1, 2 } },
        { "remove the selected", IDM_REMOVESEL, {}, { 1 }, 0, { "b", "a" }, {} },
        { "remove the others with Shift", IDM_REMOVESEL, { VK_SHIFT }, { 1 }, 0, { "A" }, { 0 } },
        { "sort", IDM_SORT, {}, {}, 0, { "A", "a", "b" }, { 1 } },
        { "sort descending with Shift", IDM_SORT, { VK_SHIFT }, {}, 0, { "b", "A", "a" }, { 2 } },
        { "remove the popup's entry", IDM_REMOVEONE, {}, { 0 }, 2, { "b", "a" }, { 0 } },
        { "clear", IDM_CLEARLIST, {}, { 0 }, 0, {}, {} },
        { "clear with Ctrl removes the selected", IDM_CLEARLIST, { VK_CONTROL }, { 0 }, 0, { "A", "a" }, {} },
        { "clear with Shift removes the others", IDM_CLEARLIST, { VK_SHIFT }, { 0 }, 0, { "b" }, { 0 } },
    };
    for (const CommandCase& c : cases) {
        SetListEntries(bAa);
        RefreshList();
        Select(c.selected);
        app.popupContext = c.popupContext;
        {
            KeysHeld keys(c.held);
            // SendMessageA returns after the command has run, so the keys are still held when the
            // handler looks at them.
            SendMessageA(app.mainWindow, WM_COMMAND, c.command, 0);
        }
        EXPECT_EQ(c.entriesAfter, ListEntries()) << c.name;
        EXPECT_EQ(c.selectedAfter, SelectedIndexes()) << c.name;
        EXPECT_EQ((int)c.entriesAfter.size(), app.listCount) << c.name;
    }
}

TEST_F(FileListTest, ActionButtonStepsThroughTheActions)
{
    SetListEntries({ "C:\\a", "C:\\b" });
    RefreshList();
    // Set after RefreshList, which may change the mode. The format bit 1 stays while the action
    // goes from compress to extract (1 + 8), to self-extracting (1 + 16) and back to 1.
    app.settings.modeFlags = 1;
    const uint32_t modes[] = { 9, 17, 1, 9 };
    const char* const texts[] = { "解 凍", "SFX圧縮", "圧 縮", "解 凍" };
    for (int i = 0; i < 4; ++i) {
        SendMessageA(app.mainWindow, WM_COMMAND, IDC_ACTION, 0);
        EXPECT_EQ(modes[i], app.settings.modeFlags) << "step " << i;
        EXPECT_EQ(Utf8(texts[i]), Utf8(Text(app.actionButton))) << "step " << i;
    }
}

TEST_F(FileListTest, ADropSamplesTheKeysLikeACommand)
{
    MakeFile("C:\\qbfl\\one.dat");
    app.rightClickLevel = 2;
    // A leftover value with no key down. The drop must read the keys afresh and turn it to 0, and
    // it must also take rightClickLevel down from 2 to 1.
    app.ctrlHeld = 1;
    SendDrop(app.fileList, { "C:\\qbfl\\one.dat" });
    EXPECT_EQ(1, app.rightClickLevel);
    EXPECT_EQ(0, app.ctrlHeld);
}

// ---- The subclass procedure -----------------------------------------------------------------------------

// Closes the popup menu that the list opens, from inside its menu loop.
void CALLBACK CloseMenu(HWND, UINT, UINT_PTR timer, DWORD)
{
    // The timer repeats until it is killed, and a later tick could close the menu of the next case
    // too early.
    KillTimer(nullptr, timer);
    EndMenu();
}

struct ContextCase {
    const char* name;
    // Counts from 0, while popupContext counts from 1: hovering over 1 gives 2. An index equal to
    // the entry count, 0x20000 and -1 all stand for no entry and give -1.
    int hoverIndex;
    int popupContext;
};

TEST_F(FileListTest, ContextMenuRemembersTheEntryUnderTheMouse)
{
    SetListEntries({ "a", "b", "c" });
    RefreshList();
    const ContextCase cases[] = {
        { "on the second entry", 1, 2 },
        { "on the first", 0, 1 },
        { "past the end", 3, -1 },
        { "no entry", 0x20000, -1 },
        { "during a job", -1, -1 },
    };
    for (const ContextCase& c : cases) {
        app.hoverIndex = c.hoverIndex;
        app.popupContext = 77;
        // Started before the message is sent, because the menu's own loop keeps SendMessageA from
        // returning. That loop dispatches the timer, whose callback closes the menu.
        SetTimer(nullptr, 0, 50, CloseMenu);
        EXPECT_EQ(0, SendMessageA(app.fileList, WM_CONTEXTMENU, (WPARAM)app.fileList, MAKELPARAM(100, 100))) << c.name;
        EXPECT_EQ(c.popupContext, app.popupContext) << c.name;
    }
}

TEST_F(FileListTest, RightButtonMovesTheCaretAndFocus)
{
    SetListEntries({ "a", "b", "c" });
    RefreshList();
    SetFocus(app.destEdit);
    // The caret follows this value, not the point in the message, so entry 2 is expected although
    // the click is at (5, 5).
    app.hoverIndex = 2;
    SendMessageA(app.fileList, WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(5, 5));
    EXPECT_EQ(2, SendMessageA(app.fileList, LB_GETCARETINDEX, 0, 0));
    EXPECT_EQ(app.fileList, GetFocus());
    EXPECT_EQ(app.fileList, app.lastFocus);

    // Button up over the first entry: the caret goes there, and the context
    // menu that follows sets popupContext from the entry under the mouse.
    RECT item;
    SendMessageA(app.fileList, LB_GETITEMRECT, 0, (LPARAM)&item);
    app.hoverIndex = 0;
    SetTimer(nullptr, 0, 50, CloseMenu);
    // Points to the middle of entry 0, so that the position and hoverIndex name the same entry.
    SendMessageA(app.fileList, WM_RBUTTONUP, 0, MAKELPARAM(item.left + 3, (item.top + item.bottom) / 2));
    EXPECT_EQ(0, SendMessageA(app.fileList, LB_GETCARETINDEX, 0, 0));
    EXPECT_EQ(1, app.popupContext);

    // Button up below the entries with no entry under the mouse.
    RECT client;
    GetClientRect(app.fileList, &client);
    app.hoverIndex = 0x20000;
    SetTimer(nullptr, 0, 50, CloseMenu);
    SendMessageA(app.fileList, WM_RBUTTONUP, 0, MAKELPARAM(5, client.bottom - 2));
    EXPECT_EQ(-1, app.popupContext);
}

TEST_F(FileListTest, FocusIsRemembered)
{
    // Focus has to be elsewhere first, since setting it to a window that already has it sends no
    // focus message and lastFocus would stay null.
    SetFocus(app.destEdit);
    app.lastFocus = nullptr;
    SetFocus(app.fileList);
    EXPECT_EQ(app.fileList, app.lastFocus);
}

}  // namespace
