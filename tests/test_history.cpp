// History combos: which texts each combo accepts, the 64-entry limit in both
// placement modes, moves and deletions, sorting, clearing with question 7,
// the drop-down notifications, and the keys, clicks and drops in the edits.
#include "tests/support/testsupport.h"
#include "lists/historycombo.h"
#include "ui/resource.h"
#include <algorithm>
#include <string.h>

namespace {

// Puts the two history combos into known states, works them through direct calls and window
// messages, and reads back list, edit text and selection. Index 0 is the destination combo and 1
// the filter combo. The tests share the global app: the fixture resets the held keys and the
// placement option, while activeCombo must be set by a test before calls that take no index.
// Commands posted to the main window are often taken from the queue with TakePosted and their
// handler called by hand. SetHistory fills the list directly, without the acceptance test or the
// limit, and writes the edit last because the reset empties it.
void SetHistory(int c, const std::vector<std::string>& entries, const std::string& edit = "")
{
    SendMessageA(app.combo[c], CB_RESETCONTENT, 0, 0);
    for (const std::string& e : entries) SendMessageA(app.combo[c], CB_ADDSTRING, 0, (LPARAM)e.c_str());
    SetWindowTextA(app.comboEdit[c], edit.c_str());
}

int Add(int c, const std::string& text)
{
    return AddToHistory(c, text.c_str());
}

// Takes a posted message of the thread's queue; 1 when it was there.
bool TakePosted(HWND window, UINT message, WPARAM wParam, MSG* got = nullptr)
{
    MSG msg;
    // The filter covers window and message only, so a message with another wParam is removed and
    // dropped on the way. Looking for one WM_COMMAND id therefore discards other commands queued
    // before it; the order of such checks matters.
    while (PeekMessageA(&msg, window, message, message, PM_REMOVE)) {
        if (msg.wParam == wParam) {
            if (got) *got = msg;
            return true;
        }
    }
    return false;
}

class HistoryTest : public MainWindowTest {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        // These follow the base SetUp so that they override what it leaves. With both keys up and
        // the option at 0, a new text is appended at the end.
        app.ctrlHeld = 0;
        app.shiftHeld = 0;
        app.settings.options[NewestOnTop] = 0;
    }
};

// ---- Acceptance ---------------------------------------------------------------

TEST_F(HistoryTest, EachComboAcceptsItsKindOfText)
{
    // Combo 0 wants a colon and a backslash as second and third byte, or two leading backslashes.
    // Combo 1 wants "*" alone or a text that begins with "*.", so "**" and "*a" fail while "*."
    // passes.
    struct Row { int combo; const char* text; bool accepted; } rows[] = {
        { 0, "C:\\out\\a.lzh", true },
        { 0, "c:\\", true },
        { 0, "x:\\y", true },
        { 0, "1:\\first byte is not examined", true },
        { 0, "\\\\server\\share", true },
        { 0, "\\\\", true },
        { 0, "C:", false },
        { 0, "C:a.lzh", false },
        { 0, "out\\a.lzh", false },
        { 0, "\\single", false },
        { 0, "*.txt", false },
        { 1, "*", true },
        { 1, "*.txt", true },
        { 1, "*.", true },
        { 1, "*.表", true },
        { 1, "*a", false },
        { 1, "**", false },
        { 1, "a*", false },
        { 1, ".txt", false },
        { 1, "C:\\x", false },
    };
    for (const Row& row : rows) {
        // Each row starts from an empty list, so an accepted text must land at index 0 and a
        // refused one must leave the list empty.
        SetHistory(row.combo, {});
        EXPECT_EQ(row.accepted, AcceptsHistoryText(row.combo, row.text) != 0) << row.combo << " " << row.text;
        int result = Add(row.combo, row.text);
        EXPECT_EQ(row.accepted ? 0 : -1, result) << row.combo << " " << row.text;
        EXPECT_EQ(row.accepted ? Joined({ row.text }) : "", Joined(History(row.combo))) << row.combo << " " << row.text;
    }
    // An empty text does nothing, for either combo.
    EXPECT_EQ(-1, Add(0, ""));
    // The same refusal by the route that reads the text from the edit itself.
    SetWindowTextA(app.filterEdit, "");
    EXPECT_EQ(-1, AddEditToHistory(1));
}

// ---- Placement and the limit ------------------------------------------------------

TEST_F(HistoryTest, SixtyFourEntriesAtMostInBothModes)
{
    std::vector<std::string> full;
    // Index and number run together: C:\e100 is at index 0, C:\e110 at 10 and C:\e163 at 63.
    for (int i = 0; i < 64; ++i) full.push_back("C:\\e" + std::to_string(100 + i));
    // Ctrl reverses where the new text goes, but the option alone decides which entry goes when
    // the list is full: index 63 with newest on top, index 0 otherwise. In the second row e100
    // goes, the other 63 move up by one and the new text gets index 63.
    struct Row {
        int newestOnTop, ctrl;
        const char* text;
        int result;
        const char* gone;       // the entry that went, or none
        int newAt;
    } rows[] = {
        { 1, 0, "C:\\new", 0, "C:\\e163", 0 },
        { 0, 0, "C:\\new", 63, "C:\\e100", 63 },
        { 1, 1, "C:\\new", 63, "C:\\e163", 63 },  // Ctrl: appended, but index 63 still goes
        { 0, 1, "C:\\new", 0, "C:\\e100", 0 },
        { 0, 0, "c:\\E110", 10, nullptr, 10 },    // present: nothing goes
        { 1, 0, "C:\\e110", 0, nullptr, 0 },
    };
    for (const Row& row : rows) {
        SetHistory(0, full);
        app.settings.options[NewestOnTop] = row.newestOnTop;
        app.ctrlHeld = row.ctrl;
        EXPECT_EQ(row.result, Add(0, row.text)) << row.text << " " << row.newestOnTop << row.ctrl;
        std::vector<std::string> h = History(0);
        EXPECT_EQ(64u, h.size()) << row.text;
        if (row.gone) {
            EXPECT_TRUE(std::find(h.begin(), h.end(), row.gone) == h.end()) << row.text << " keeps " << row.gone;
        }
        // The value returned by the add is also the index left selected.
        EXPECT_EQ(row.result, (int)SendMessageA(app.destCombo, CB_GETCURSEL, 0, 0)) << row.text;
        // The edit takes the stored spelling: after adding c:\E110 in append mode it shows
        // C:\e110, the entry already at index 10.
        EXPECT_EQ(h[row.newAt], EditText(0)) << row.text;
    }
}

TEST_F(HistoryTest, TopModeMovesAnEntryOfOtherLetterCase)
{
    SetHistory(0, { "C:\\b", "c:\\a.LZH" });
    // In append mode a match that differs only in letter case stays where it is with its old
    // spelling, and the edit takes that spelling over.
    EXPECT_EQ(1, Add(0, "C:\\A.lzh"));
    EXPECT_EQ(Joined({ "C:\\b", "c:\\a.LZH" }), Joined(History(0)));
    EXPECT_EQ("c:\\a.LZH", EditText(0));
    app.settings.options[NewestOnTop] = 1;
    // In top mode the old entry gives way to the new text at index 0, so the spelling changes as
    // well.
    EXPECT_EQ(0, Add(0, "C:\\A.lzh"));
    EXPECT_EQ(Joined({ "C:\\A.lzh", "C:\\b" }), Joined(History(0)));
    EXPECT_EQ("C:\\A.lzh", EditText(0));
}

TEST_F(HistoryTest, DeletingTakesTheEditTextOut)
{
    // The entry to delete is found without regard to letter case.
    SetHistory(0, { "C:\\only" }, "C:\\ONLY");
    EXPECT_EQ(0, DeleteEditFromHistory(0));
    EXPECT_EQ(0u, History(0).size());
    // With no entry left there is nothing to select, yet the deletion still returned 0; -1 is the
    // answer for a text that was not found.
    EXPECT_EQ(CB_ERR, SendMessageA(app.destCombo, CB_GETCURSEL, 0, 0));
    // Not there: nothing changes.
    SetHistory(1, { "*.a", "*.b" }, "*.c");
    EXPECT_EQ(-1, DeleteEditFromHistory(1));
    EXPECT_EQ(Joined({ "*.a", "*.b" }), Joined(History(1)));
    // A deletion skips the acceptance test and selects index 0.
    SetHistory(1, { "*.a", "odd", "*.b" }, "odd");
    EXPECT_EQ(0, DeleteEditFromHistory(1));
    EXPECT_EQ(Joined({ "*.a", "*.b" }), Joined(History(1)));
    EXPECT_EQ("*.a", EditText(1));
    // A text from the edit is added with request 4 + i.
    SetHistory(1, {}, "*.new");
    EXPECT_EQ(0, AddEditToHistory(1));
    EXPECT_EQ(Joined({ "*.new" }), Joined(History(1)));
}

TEST_F(HistoryTest, LongTextsAreCutToAnEntry)
{
    // The text has 403 bytes. It is shortened, not refused: the entry keeps the first 259, the
    // three of the root and 256 times x.
    std::string text = "C:\\" + std::string(400, 'x');
    EXPECT_EQ(0, Add(0, text));
    ASSERT_EQ(1u, History(0).size());
    EXPECT_EQ(text.substr(0, 259), History(0)[0]);
}

// ---- Sorting and clearing -------------------------------------------------------------

TEST_F(HistoryTest, SortingBothWaysWithEqualTexts)
{
    // Texts that differ only in case keep their order when ascending and swap when descending: b,
    // B, a becomes a, b, B one way and B, b, a the other.
    struct Row { int descending; std::vector<std::string> in, out; } rows[] = {
        { 0, { "b", "B", "a" }, { "a", "b", "B" } },
        { 1, { "b", "B", "a" }, { "B", "b", "a" } },
        { 0, { "C:\\表", "C:\\a", "C:\\A", "C:\\c" }, { "C:\\a", "C:\\A", "C:\\c", "C:\\表" } },
        { 1, { "x" }, { "x" } },
    };
    app.activeCombo = 0;
    for (const Row& row : rows) {
        SetHistory(0, row.in, "typed");
        // Differs from the text in the edit, to show that sorting two or more entries puts
        // comboMenuText into the edit.
        SetWide(app.comboMenuText, "menu text");
        SortHistory(row.descending);
        EXPECT_EQ(Joined(row.out), Joined(History(0))) << row.descending << Joined(row.in);
        if (row.in.size() >= 2) {
            EXPECT_EQ("menu text", EditText(0));
        }
    }
}

TEST_F(HistoryTest, ClearingAsksWithQuestion7UnlessCtrlIsHeld)
{
    // Button 121 clears; 123 and IDCANCEL keep both entries. With Ctrl held the list is cleared
    // without a question.
    struct Row { int combo; int ctrl; int button; bool cleared; bool asked; const char* name; } rows[] = {
        { 0, 0, 121, true, true, "出力先" },
        { 1, 0, 121, true, true, "選択拡張子" },
        { 0, 0, 123, false, true, "出力先" },
        { 1, 0, IDCANCEL, false, true, "選択拡張子" },
        { 1, 1, 0, true, false, "" },
    };
    for (const Row& row : rows) {
        SetHistory(row.combo, { "*.a", "C:\\b" }, "kept text");
        app.activeCombo = row.combo;
        app.ctrlHeld = row.ctrl;
        DialogSeen seen;
        // The answer has to be arranged before the call, because the question comes up inside
        // ClearHistory.
        if (row.asked) AnswerNextDialog(row.button, &seen);
        ClearHistory();
        EXPECT_EQ(row.cleared ? 0u : 2u, History(row.combo).size()) << row.combo << row.button;
        // The edit text survives in every row, also when the list is emptied.
        EXPECT_EQ("kept text", EditText(row.combo)) << row.combo << row.button;
        EXPECT_EQ(row.asked, seen.shown);
        if (!row.asked) continue;
        EXPECT_NE(std::string::npos, seen.message.find(std::string(row.name) + " のリストを")) << Utf8(seen.message);
        EXPECT_EQ("全て消去", seen.buttonText[0]);
        EXPECT_FALSE(seen.buttonVisible[1]);
        EXPECT_EQ("キャンセル", seen.buttonText[2]);
    }
}

// ---- The drop-down ------------------------------------------------------------------

TEST_F(HistoryTest, CancellingTheDropDownRestoresTextAndSelection)
{
    SetHistory(0, { "C:\\one", "C:\\two" }, "C:\\typed");
    SendMessageA(app.destEdit, EM_SETSEL, 2, 5);
    app.activeCombo = 0;
    EXPECT_EQ(1, ComboEditNotify(CBN_DROPDOWN));
    // The state is kept in the bits from 28 up, the selection's end from bit 16 and its start in
    // the low 16 bits: state 1 with selection 2 to 5 gives 0x10050002.
    EXPECT_EQ((1u << 28) | (5u << 16) | 2u, app.comboEditState);
    // Moving through the list changes the edit.
    SendMessageA(app.destCombo, CB_SETCURSEL, 1, 0);
    // CB_SETCURSEL changes the edit but sends no notification, so the test makes the
    // ComboEditNotify calls itself. Without this change the later restore would prove nothing.
    ASSERT_EQ("C:\\two", EditText(0));
    EXPECT_EQ(0, ComboEditNotify(CBN_SELENDCANCEL));
    // State 2 means cancelled with the restore still due; it makes the following SELENDOK post no
    // add. RestoreComboEdit returns the state to 0.
    EXPECT_EQ(2u, app.comboEditState >> 28);
    EXPECT_TRUE(TakePosted(app.mainWindow, WM_COMMAND, IDM_RESTORECOMBO));
    // A SELENDOK after the cancel does nothing.
    EXPECT_EQ(1, ComboEditNotify(CBN_SELENDOK));
    EXPECT_FALSE(TakePosted(app.mainWindow, WM_COMMAND, IDM_COMBO_ADD));
    RestoreComboEdit();
    EXPECT_EQ("C:\\typed", EditText(0));
    DWORD start = 0, end = 0;
    SendMessageA(app.destEdit, EM_GETSEL, (WPARAM)&start, (LPARAM)&end);
    EXPECT_EQ(2u, start);
    EXPECT_EQ(5u, end);
    EXPECT_EQ(0u, app.comboEditState >> 28);
    // A cancel while idle posts nothing.
    EXPECT_EQ(0, ComboEditNotify(CBN_SELENDCANCEL));
    EXPECT_FALSE(TakePosted(app.mainWindow, WM_COMMAND, IDM_RESTORECOMBO));
    EXPECT_EQ(0, ComboEditNotify(CBN_EDITCHANGE));
}

TEST_F(HistoryTest, ChoosingAddsAgainAndWithShiftDeletes)
{
    // With newest on top, adding the chosen text again moves it: *.c goes from index 2 to 0.
    app.settings.options[NewestOnTop] = 1;
    SetHistory(1, { "*.a", "*.b", "*.c" }, "*.x");
    app.activeCombo = 1;
    ComboEditNotify(CBN_DROPDOWN);
    SendMessageA(app.filterCombo, CB_SETCURSEL, 2, 0);
    EXPECT_EQ(1, ComboEditNotify(CBN_SELENDOK));
    // The saved state is dropped at once, so the edit keeps the chosen *.c and the posted command
    // can add it.
    EXPECT_EQ(0u, app.comboEditState);
    EXPECT_TRUE(TakePosted(app.mainWindow, WM_COMMAND, IDM_COMBO_ADD));
    // The dispatcher runs the posted 33616 as this add.
    EXPECT_EQ(0, AddEditToHistory(app.activeCombo));
    EXPECT_EQ(Joined({ "*.c", "*.a", "*.b" }), Joined(History(1)));

    // With Shift: an Esc key-down without lParam reaches the edit; as a
    // character it deletes the entry and posts no restore.
    ComboEditNotify(CBN_DROPDOWN);
    // The list is now *.c, *.a, *.b, so index 1 is *.a, the entry that must disappear.
    SendMessageA(app.filterCombo, CB_SETCURSEL, 1, 0);
    app.shiftHeld = 1;
    EXPECT_EQ(1, ComboEditNotify(CBN_SELENDOK));
    EXPECT_EQ(1u, app.comboEditState >> 28);
    MSG key;
    ASSERT_TRUE(TakePosted(app.filterEdit, WM_KEYDOWN, VK_ESCAPE, &key));
    // The zero lParam tells this key from a typed Esc, which carries a repeat count and makes the
    // edit post a restore.
    EXPECT_EQ(0, key.lParam);
    // TranslateMessage queues the WM_CHAR with the key-down's lParam, and Pump then delivers it to
    // the edit, where the deletion happens.
    TranslateMessage(&key);
    DispatchMessageA(&key);
    Pump();
    EXPECT_EQ(Joined({ "*.c", "*.b" }), Joined(History(1)));
    EXPECT_FALSE(TakePosted(app.mainWindow, WM_COMMAND, IDM_RESTORECOMBO));
}

// ---- The edits ---------------------------------------------------------------------

TEST_F(HistoryTest, EditMessagesFocusEscDoubleClick)
{
    SendMessageA(app.filterEdit, WM_SETFOCUS, 0, 0);
    EXPECT_EQ(app.filterEdit, app.lastFocus);

    // A real Esc deletes the text and the restore brings back what the edit held.
    SetHistory(0, { "C:\\a", "C:\\b" }, "C:\\b");
    SendMessageA(app.destEdit, EM_SETSEL, 1, 3);
    // Starts at no combo, so the 0 expected below can only come from the edit's own handling of
    // the character.
    app.activeCombo = -1;
    SendMessageA(app.destEdit, WM_CHAR, VK_ESCAPE, 1);
    EXPECT_EQ(0, app.activeCombo);
    EXPECT_EQ(Joined({ "C:\\a" }), Joined(History(0)));
    EXPECT_TRUE(TakePosted(app.mainWindow, WM_COMMAND, IDM_RESTORECOMBO));
    RestoreComboEdit();
    EXPECT_EQ("C:\\b", EditText(0));

    // Other characters reach the edit.
    SetHistory(1, {}, "");
    SendMessageA(app.filterEdit, WM_CHAR, '*', 1);
    EXPECT_EQ(1, app.activeCombo);
    EXPECT_EQ("*", EditText(1));

    // A double click adds the active combo's text and still selects a word.
    SetHistory(1, {}, "*.dbl");
    app.activeCombo = 1;
    SendMessageA(app.filterEdit, WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(3, 3));
    SendMessageA(app.filterEdit, WM_LBUTTONUP, 0, MAKELPARAM(3, 3));
    EXPECT_EQ(Joined({ "*.dbl" }), Joined(History(1)));
    DWORD start = 0, end = 0;
    SendMessageA(app.filterEdit, EM_GETSEL, (WPARAM)&start, (LPARAM)&end);
    EXPECT_LT(start, end);
}

// Needs the dispatcher: Enter and the release of Insert run command 33616.
TEST_F(HistoryTest, EnterAndInsertReleaseAddTheText)
{
    SetHistory(0, {}, "C:\\enter");
    SendMessageA(app.destEdit, WM_CHAR, 13, 1);
    EXPECT_EQ(Joined({ "C:\\enter" }), Joined(History(0)));
    SetHistory(1, {}, "*.ins");
    // Set to the other combo on purpose: the key release must make combo 1 active before the add
    // runs, or the wrong edit would be read.
    app.activeCombo = 0;
    // The lParam has bits 30 and 31 set and a repeat count of 1, as for a real key release.
    SendMessageA(app.filterEdit, WM_KEYUP, VK_INSERT, 0xC0000001);
    EXPECT_EQ(1, app.activeCombo);
    EXPECT_EQ(Joined({ "*.ins" }), Joined(History(1)));
}

// Needs the list's drop handling: each dropped file with an extension offers a wildcard.
TEST_F(HistoryTest, FilesDroppedOnTheWildcardEditOfferTheirExtensions)
{
    MakeFolder("C:\\qbhist");
    MakeFile("C:\\qbhist\\a.txt");
    MakeFile("C:\\qbhist\\b.LZH");
    MakeFile("C:\\qbhist\\noext");
    MakeFile("C:\\qbhist\\c.doc");
    SetHistory(1, {});
    app.activeCombo = -1;
    SendDrop(app.filterEdit, { "C:\\qbhist\\a.txt", "C:\\qbhist\\b.LZH", "C:\\qbhist\\noext", "C:\\qbhist\\c.doc" });
    EXPECT_EQ(1, app.activeCombo);
    // Four files give three entries, since noext has no extension to offer.
    EXPECT_EQ(3u, History(1).size()) << Joined(History(1));
    RemoveTree("C:\\qbhist");
}

}  // namespace
