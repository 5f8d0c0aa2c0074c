// Entry text transfer through the real clipboard: the copied block and its
// size, pastes into the list (appended or at the caret) and into a history,
// and the clipboard left alone when nothing is chosen.
#include "tests/support/testsupport.h"
#include "lists/transfer.h"
#include "ui/dispatch.h"
#include "ui/question.h"
#include "ui/resource.h"
#include <string.h>

namespace {

// The fixture puts back the three fields that steer a transfer: activeCombo picks the source or
// target (-1 the file list, 0 the destination history, 1 the wildcard history), while popupContext
// and ctrlHeld together decide where a paste into the list lands.
class TransferTest : public MainWindowTest {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        app.ctrlHeld = 0;
        app.popupContext = 0;
        app.activeCombo = -1;
    }
};

// ---- Copy ----------------------------------------------------------------------

TEST_F(TransferTest, CopyingAAndBGivesSixBytes)
{
    SetListEntries({ "a", "b" });
    HGLOBAL block = nullptr;
    // The result counts the text alone, 1 + 2 + 1 = 4 bytes for "a", CR LF and "b", while the
    // block is two bytes larger.
    EXPECT_EQ(4, CopyEntries(0, &block));
    ASSERT_TRUE(block != nullptr);
    ASSERT_EQ(6u, GlobalSize(block));
    const char* p = (const char*)GlobalLock(block);
    // The terminator stands where the CR after the last entry would be, and its LF still follows.
    // The explicit length 6 is needed because a plain C string would stop at the embedded zero.
    EXPECT_EQ(std::string("a\r\nb\0\n", 6), std::string(p, 6));
    GlobalUnlock(block);
    GlobalFree(block);

    // To the clipboard: the same text; the result is 0.
    EXPECT_EQ(0, CopyEntries(0, nullptr));
    EXPECT_EQ("a\r\nb", ClipboardText());
}

TEST_F(TransferTest, CopyTakesTheChosenNonEmptyEntries)
{
    struct Row {
        const char* name;
        // -1 fills and copies the file list; any other value is an index into app.combo.
        int combo;
        std::vector<std::string> entries;
        std::vector<int> selected;
        int selectedOnly;
        std::string text;       // "" when nothing is chosen
    } rows[] = {
        { "all of the list", -1, { "C:\\表", "", "C:\\ソ" }, {}, 0, "C:\\表\r\nC:\\ソ" },
        { "selected only", -1, { "a", "b", "c" }, { 0, 2 }, 1, "a\r\nc" },
        { "nothing selected", -1, { "a", "b" }, {}, 1, "" },
        { "only empty entries", -1, { "", "" }, {}, 0, "" },
        { "empty list", -1, {}, {}, 0, "" },
        { "a history", 1, { "*.a", "*.表" }, {}, 0, "*.a\r\n*.表" },
        { "a history, selected only", 1, { "*.a" }, {}, 1, "" },
    };
    // Each row is copied twice, once into a block and once to the clipboard, so both ways must
    // agree on the same text. Empty entries leave no blank line, and a history has no selection to
    // offer, so selectedOnly gives nothing there.
    for (const Row& row : rows) {
        if (row.combo < 0) {
            SetListEntries(row.entries);
            for (int i : row.selected) SendMessageA(app.fileList, LB_SETSEL, TRUE, i);
        } else {
            SendMessageA(app.combo[row.combo], CB_RESETCONTENT, 0, 0);
            for (const std::string& e : row.entries)
                SendMessageA(app.combo[row.combo], CB_ADDSTRING, 0, (LPARAM)e.c_str());
        }
        app.activeCombo = row.combo;
        HGLOBAL block = nullptr;
        int length = CopyEntries(row.selectedOnly, &block);
        // Lengths are in bytes of the ANSI code page. The first row gives 5 + 2 + 5 = 12, as each
        // Japanese character takes two bytes, and its block therefore has 14.
        EXPECT_EQ((int)row.text.size(), length) << row.name;
        if (row.text.empty()) {
            EXPECT_TRUE(block == nullptr) << row.name;
        } else if (block) {
            EXPECT_EQ(row.text.size() + 2, GlobalSize(block)) << row.name;
            // Building the string from the bare pointer stops at the terminator, so this also
            // shows that the text ends in the right place.
            EXPECT_EQ(row.text, std::string((const char*)GlobalLock(block))) << row.name;
            GlobalUnlock(block);
            GlobalFree(block);
        }
        // The clipboard: replaced by the text, or untouched when nothing is chosen.
        SetClipboardUnicode("untouched");
        CopyEntries(row.selectedOnly, nullptr);
        // With nothing to copy the marker text must survive, which shows that the clipboard was
        // not emptied first.
        EXPECT_EQ(row.text.empty() ? "untouched" : row.text, ClipboardText()) << row.name;
    }
}

// ---- Paste into the list ----------------------------------------------------------------

TEST_F(TransferTest, PastingSkipsEmptyLinesAndAppendsOrInsertsAtTheCaret)
{
    // The paste goes in at the caret when popupContext and ctrl differ, and at the end when they
    // are equal. With 0 and 1 and the caret at 1, "p" lands before x1; with 1 and 1 it follows x4.
    // Lines end at LF, and a CR is dropped only directly before it.
    struct Row {
        const char* name;
        std::string clip;
        int popupContext, ctrl, caret;
        std::vector<std::string> result;
    } rows[] = {
        { "a, CR LF, CR LF, b", "a\r\n\r\nb", 0, 0, 3, { "x0", "x1", "x2", "x3", "x4", "a", "b" } },
        { "at the caret", "p\nq\r\n", -1, 0, 3, { "x0", "x1", "x2", "p", "q", "x3", "x4" } },
        { "menu bar with Ctrl", "p", 0, 1, 1, { "x0", "p", "x1", "x2", "x3", "x4" } },
        { "popup equal to Ctrl", "p", 1, 1, 1, { "x0", "x1", "x2", "x3", "x4", "p" } },
        { "Japanese text", "C:\\表\\ソ\r\nC:\\能", 0, 0, 0, { "x0", "x1", "x2", "x3", "x4", "C:\\表\\ソ", "C:\\能" } },
        { "a lone CR stays", "a\rb", 0, 0, 0, { "x0", "x1", "x2", "x3", "x4", "a\rb" } },
    };
    for (const Row& row : rows) {
        SetListEntries({ "x0", "x1", "x2", "x3", "x4" });
        SendMessageA(app.fileList, LB_SETCARETINDEX, row.caret, FALSE);
        SetClipboardUnicode(row.clip);
        app.activeCombo = -1;
        app.popupContext = row.popupContext;
        app.ctrlHeld = row.ctrl;
        PasteEntries(nullptr);
        EXPECT_EQ(Joined(row.result), Joined(ListEntries())) << row.name;
        // app.listCount is kept apart from the list box, so it has to follow each paste as well.
        EXPECT_EQ((int)row.result.size(), app.listCount) << row.name;
    }
}

TEST_F(TransferTest, LongLinesAreCutAndBlocksAreReadWithinTheirSize)
{
    SetListEntries({});
    // The line has 303 bytes and must come back as its first 259, with the line after it still
    // read as an entry of its own.
    std::string longLine = "C:\\" + std::string(300, 'y');
    SetClipboardUnicode(longLine + "\r\nC:\\short");
    PasteEntries(nullptr);
    EXPECT_EQ(Joined({ longLine.substr(0, 259), "C:\\short" }), Joined(ListEntries()));

    // A block whose last line has no terminator ends at the block's end.
    SetListEntries({});
    // Exactly five bytes are asked for and filled, so the text brings no terminator of its own
    // after "cd".
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, 5);
    memcpy(GlobalLock(block), "ab\ncd", 5);
    GlobalUnlock(block);
    // A block passed in takes the place of the clipboard, which still holds the long line from
    // above.
    PasteEntries(block);
    EXPECT_EQ(Joined({ "ab", "cd" }), Joined(ListEntries()));

    // A round trip through a block handed over by the copy.
    SetListEntries({ "C:\\表1", "C:\\表2" });
    HGLOBAL copied = nullptr;
    ASSERT_LT(0, CopyEntries(0, &copied));
    SetListEntries({});
    PasteEntries(copied);
    EXPECT_EQ(Joined({ "C:\\表1", "C:\\表2" }), Joined(ListEntries()));
}

// A question answered before a paste leaves the paste where it would have
// gone: a left click on the list label appends, or with Ctrl inserts at the
// caret, whatever icon the last question showed.
TEST_F(TransferTest, AQuestionBeforeAPasteDoesNotMoveIt)
{
    struct Row {
        const char* name;
        QuestionIcon icon;
        bool ctrl;
        std::vector<std::string> result;
    } rows[] = {
        { "after a warning", QuestionIcon::Exclamation, false, { "x0", "x1", "x2", "p" } },
        { "after a question", QuestionIcon::Question, false, { "x0", "x1", "x2", "p" } },
        { "after information", QuestionIcon::Information, false, { "x0", "x1", "x2", "p" } },
        { "after a hand icon, with Ctrl", QuestionIcon::Hand, true, { "x0", "p", "x1", "x2" } },
    };
    DialogsAnswered();
    for (const Row& row : rows) {
        SetListEntries({ "x0", "x1", "x2" });
        SendMessageA(app.fileList, LB_SETCARETINDEX, 1, FALSE);
        app.popupContext = 0;   // as the edit menu of the menu bar leaves it
        AnswerNextDialog(IDC_ANSWER0);
        ShowQuestion(MakeQuestion(IDS_NOSELECTION, row.icon));
        SetClipboardUnicode("p");
        app.clickRegionState = 0;
        // The list label's top left corner, with the left button. Ctrl is
        // really held: giving the list the focus samples the keys again.
        {
            KeysHeld keys(row.ctrl ? std::vector<WORD>{ VK_CONTROL } : std::vector<WORD>{});
            EXPECT_EQ(0, HandleClickRegion(row.ctrl ? MK_CONTROL : 0, MAKELONG(1, 1))) << row.name;
        }
        EXPECT_EQ(Joined(row.result), Joined(ListEntries())) << row.name;
    }
    EXPECT_EQ(4, DialogsAnswered());
}

TEST_F(TransferTest, NothingHappensWithoutUnicodeText)
{
    SetListEntries({ "x" });
    // The clipboard must be open before it can be emptied; afterwards it offers no text format,
    // and the paste has to leave the list as it was.
    ASSERT_TRUE(OpenClipboard(nullptr));
    EmptyClipboard();
    CloseClipboard();
    PasteEntries(nullptr);
    EXPECT_EQ(Joined({ "x" }), Joined(ListEntries()));
}

// ---- Paste into a history ------------------------------------------------------------

TEST_F(TransferTest, PastedLinesGoThroughTheHistorysRules)
{
    SendMessageA(app.filterCombo, CB_RESETCONTENT, 0, 0);
    SetWindowTextA(app.filterEdit, "*.keep");
    // "b.txt" is there to be turned away: the wildcard history takes only the two lines that start
    // with "*.".
    SetClipboardUnicode("*.a\r\nb.txt\r\n*.表\r\n");
    app.activeCombo = 1;
    app.ctrlHeld = 1;
    app.settings.options[NewestOnTop] = 0;
    PasteEntries(nullptr);
    EXPECT_EQ(Joined({ "*.a", "*.表" }), Joined(History(1)));
    EXPECT_EQ("*.keep", EditText(1));
    // The paste itself clears ctrlHeld, which was set to 1 above.
    EXPECT_EQ(0, app.ctrlHeld);

    // Into the destination history, newest on top.
    SendMessageA(app.destCombo, CB_RESETCONTENT, 0, 0);
    SetWindowTextA(app.destEdit, "");
    app.settings.options[NewestOnTop] = 1;
    // Each line goes on top of the one before, so "C:\two" ends up first; "relative" is not taken
    // into the destination history.
    SetClipboardUnicode("C:\\one\nC:\\two\nrelative");
    app.activeCombo = 0;
    PasteEntries(nullptr);
    EXPECT_EQ(Joined({ "C:\\two", "C:\\one" }), Joined(History(0)));
    EXPECT_EQ("", EditText(0));
}

}  // namespace
