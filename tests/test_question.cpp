// The question and result dialogs: answers and their results, button texts,
// placement over the main window, right-button answers, long messages and
// every message of the string table.
#include "tests/support/testsupport.h"
#include "ui/question.h"
#include "ui/resource.h"
#include <string.h>

namespace {

// Opens each dialog through a call that returns only when the dialog has ended, so the acting or
// measuring callback is registered first with OnNextDialog or AnswerNextDialog. The callbacks post
// their clicks, keys and commands, or start a timer that acts later, and the test then compares
// the returned result with what the callback recorded. Placement is driven through the shared
// app.settings.windowRect, and app.rightClickLevel carries how a right-button answer was given, so
// tests set these before opening a dialog. Text is compared either as CP932 bytes or through Utf8,
// which keeps failure output readable.
class QuestionTest : public MainWindowTest {};

// ---- Acting on an open dialog -----------------------------------------------------

enum How { Click, Key, Right, CloseBox, StrayThenClick, RightOnTextThenClick };

// Passed to DoAct as a bare pointer, so it has to outlive the dialog. CloseBox does not use the
// id, and its rows give 0.
struct Act {
    How how;
    int id;  // button id, or virtual key for Key
};

// Everything is posted, not sent: the messages wait in the queue and are handled in the order
// posted, so a stray command is dealt with before the click that follows it.
void DoAct(HWND dialog, void* data)
{
    const Act* act = (const Act*)data;
    switch (act->how) {
    case Click: PostMessageA(GetDlgItem(dialog, act->id), BM_CLICK, 0, 0); break;
    // Posted to the dialog itself, so the modal loop's dialog key handling sees it: Enter goes to
    // the default button and Esc becomes IDCANCEL.
    case Key: PostMessageA(dialog, WM_KEYDOWN, (WPARAM)act->id, 0); break;
    // WM_CONTEXTMENU names the clicked window in wParam. Position -1, -1 is what Windows sends for
    // a menu asked for by keyboard, so the answer has to come from the window handle and not from
    // a point.
    case Right: PostMessageA(dialog, WM_CONTEXTMENU, (WPARAM)GetDlgItem(dialog, act->id), MAKELPARAM(-1, -1)); break;
    case CloseBox: PostMessageA(dialog, WM_SYSCOMMAND, SC_CLOSE, 0); break;
    case StrayThenClick:
        // Commands that are not answers: an edit notification, an id of the
        // other template, a number far off. The dialog must stay open for the click.
        PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDC_RESULT_TEXT, EN_CHANGE), 0);
        PostMessageA(dialog, WM_COMMAND, 999, 0);
        // IDC_RESULT_TEXT exists in the result dialog, which therefore gets IDC_ANSWER1; a
        // question dialog gets IDC_RESULT_COPY. Had a stray command ended the dialog, the result
        // would not be that of the click.
        PostMessageA(dialog, WM_COMMAND, GetDlgItem(dialog, IDC_RESULT_TEXT) ? IDC_ANSWER1 : IDC_RESULT_COPY, 0);
        PostMessageA(GetDlgItem(dialog, act->id), BM_CLICK, 0, 0);
        break;
    case RightOnTextThenClick:
        // The message text is no answer, so this right click must neither end the dialog nor raise
        // the right-click level; the plain click after it answers with level 0.
        PostMessageA(dialog, WM_CONTEXTMENU, (WPARAM)GetDlgItem(dialog, IDC_MESSAGE), MAKELPARAM(-1, -1));
        PostMessageA(GetDlgItem(dialog, act->id), BM_CLICK, 0, 0);
        break;
    }
}

// One action with the value ShowQuestion must return and the value app.rightClickLevel must hold
// afterwards.
struct AnswerCase {
    const char* name;
    Act act;
    int result;
    int rightClickLevel;
};

TEST_F(QuestionTest, ResultsForEnterEachButtonEscAndTheRightButton)
{
    // The three buttons answer 0, 1 and 2 from 121 to 123. Leaving by Esc or the close box gives
    // 3, so a caller can tell it from every button.
    const AnswerCase cases[] = {
        { "Enter", { Key, VK_RETURN }, 0, 0 },
        { "button 121", { Click, IDC_ANSWER0 }, 0, 0 },
        { "button 122", { Click, IDC_ANSWER1 }, 1, 0 },
        { "button 123", { Click, IDC_ANSWER2 }, 2, 0 },
        { "Esc", { Key, VK_ESCAPE }, 3, 0 },
        { "close box", { CloseBox, 0 }, 3, 0 },
        { "right button on 123", { Right, IDC_ANSWER2 }, 2, 1 },
        { "right button on 121", { Right, IDC_ANSWER0 }, 0, 1 },
        { "right button on 122", { Right, IDC_ANSWER1 }, 1, 1 },
        { "right button on the text, then 122", { RightOnTextThenClick, IDC_ANSWER1 }, 1, 0 },
        { "stray commands, then 123", { StrayThenClick, IDC_ANSWER2 }, 2, 0 },
    };
    for (const AnswerCase& c : cases) {
        // Reset for each row, since a level left by an earlier right-button row would hide a
        // missing or an unwanted change.
        app.rightClickLevel = 0;
        OnNextDialog(DoAct, (void*)&c.act);
        // Message 3 with "全てのリストを対象にする" on 123 and an empty 122 from the template.
        app.popupContext = 5;
        int result = ShowQuestion(
            MakeQuestion(IDS_NOSELECTION, QuestionIcon::Exclamation).Answers(kTemplateText, kTemplateText, IDS_ALLENTRIES));
        EXPECT_EQ(c.result, result) << c.name;
        EXPECT_EQ(c.rightClickLevel, app.rightClickLevel) << c.name;
        // 5 was stored just before the call, so a write by the dialog shows up here, even one that
        // only clears the field.
        EXPECT_EQ(5, app.popupContext) << c.name << ": the list's popup context is the list's alone";
    }
    // All 11 rows must have had their dialog opened and answered.
    EXPECT_EQ((int)(sizeof cases / sizeof cases[0]), DialogsAnswered());
}

// A real right click with the mouse, once the dialog is on the screen.
void CALLBACK RightClickTimer(HWND dialog, UINT, UINT_PTR timer, DWORD)
{
    // A timer set with SetTimer repeats, so it is stopped first; otherwise another click could
    // follow while the dialog is still open.
    KillTimer(dialog, timer);
    RECT r;
    // Screen coordinates, as real mouse input needs them; the click goes to the middle of button
    // 123.
    GetWindowRect(GetDlgItem(dialog, IDC_ANSWER2), &r);
    SendMouseClick((r.left + r.right) / 2, (r.top + r.bottom) / 2, true);
}

// The timer fires from the dialog's own message loop, 150 ms later, so the click does not come
// while the dialog is still being opened.
void StartRightClick(HWND dialog, void*) { SetTimer(dialog, 1, 150, RightClickTimer); }

// DoAct posts WM_CONTEXTMENU itself; here the system has to produce it from mouse input. The
// outcome must match the posted case: result 2 and level 1.
TEST_F(QuestionTest, ARealRightClickOnAButtonAnswersWithIt)
{
    app.rightClickLevel = 0;
    OnNextDialog(StartRightClick, nullptr);
    EXPECT_EQ(2, ShowQuestion(
        MakeQuestion(IDS_NOSELECTION, QuestionIcon::Exclamation).Answers(kTemplateText, kHiddenButton, IDS_ALLENTRIES)));
    EXPECT_EQ(1, app.rightClickLevel);
}

// ---- Texts -------------------------------------------------------------------------

struct ButtonCase {
    // The question to show; the two arrays below hold what 121, 122 and 123 must look like, in
    // that order.
    QuestionSpec asked;
    // Compared only where the button is visible, so the entry of a hidden button is just a filler.
    const char* text[3];
    bool visible[3];
};

TEST_F(QuestionTest, ButtonTextsComeFromTheAnswerFields)
{
    // A question without Answers shows 121 alone. kTemplateText keeps the template's own text,
    // which is empty for 122, so a visible button may have no text.
    const ButtonCase cases[] = {
        { MakeQuestion(IDS_ABOUT, QuestionIcon::Information).Answers(kTemplateText, kTemplateText, kTemplateText),
          { "O K", "", "全てキャンセル" }, { true, true, true } },
        { MakeQuestion(IDS_ABOUT, QuestionIcon::Information), { "O K", "", "" }, { true, false, false } },
        { MakeQuestion(IDS_LISTTEXTDROPPED, QuestionIcon::Question).Answers(IDS_TAKENAME, kHiddenButton, IDS_READLIST),
          { "ファイル名をそのまま取り込む", "", "リストファイルとして読み込む" }, { true, false, true } },
        { MakeQuestion(IDS_DESTEXISTS, QuestionIcon::Question)
              .Answers(IDS_UPDATE, IDS_OVERWRITE, kTemplateText).With("C:\\a.lzh"),
          { "ファイル内容を更新する。", "ファイルを上書きする。", "全てキャンセル" }, { true, true, true } },
        { MakeQuestion(IDS_ABOUT, QuestionIcon::Information).Answers(kHiddenButton, kTemplateText, kHiddenButton),
          { "", "", "" }, { false, true, false } },
    };
    int row = 0;
    for (const ButtonCase& c : cases) {
        // Filled in while ShowQuestion runs, and new for each row so that nothing seen in one row
        // is left for the next.
        DialogSeen seen;
        // Results stay tied to the buttons whatever is shown: 122 answers 1.
        AnswerNextDialog(c.visible[1] ? IDC_ANSWER1 : IDC_ANSWER0, &seen);
        int result = ShowQuestion(c.asked);
        // The last row hides 121 and 123, so 122 is the button to click there. Result 1 shows that
        // hiding its neighbours does not renumber it.
        EXPECT_EQ(c.visible[1] ? 1 : 0, result) << "row " << row;
        EXPECT_EQ(std::string(app.title), seen.title) << "row " << row;
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(c.visible[k], seen.buttonVisible[k]) << "row " << row << " button " << k;
            if (c.visible[k]) {
                EXPECT_EQ(Utf8(c.text[k]), Utf8(seen.buttonText[k])) << "row " << row << " button " << k;
            }
        }
        ++row;
    }
}

TEST_F(QuestionTest, IconKindZeroOnlyPreparesTheText)
{
    // Registered although no dialog is expected: if one did open it would be answered instead of
    // blocking the test, and the count of unused answers below would be 0 instead of 1.
    AnswerNextDialog(IDC_ANSWER0);
    EXPECT_EQ(0, ShowQuestion(MakeQuestion(IDS_WORKINGIN, QuestionIcon::None).With(app.settings.workFolder)));
    EXPECT_EQ(1, ForgetDialogAnswers()) << "a dialog was shown for icon kind 0";
    char text[kMessageSize];
    // The argument is a uintptr_t because the same parameter carries a text pointer for some
    // messages and a number for others.
    FormatQuestionText(text, IDS_WORKINGIN, (uintptr_t)app.settings.workFolder);
    EXPECT_EQ(Utf8("現在\r\nC:\\qbwork\\\r\n  で作業中です。"), Utf8(text));

    // A text formatted earlier is shown as it is; the QuestionSpec's message and argument are not used.
    char prepared[kMessageSize];
    FormatQuestionText(prepared, IDS_FOLDERFAILED, (uintptr_t)"C:\\new\\folder");
    EXPECT_EQ(Utf8("C:\\new\\folder\r\nは作成出来ませんでした。"), Utf8(prepared));
    DialogSeen seen;
    AnswerNextDialog(IDC_ANSWER0, &seen);
    EXPECT_EQ(0, ShowQuestionText(prepared, MakeQuestion(IDS_ABOUT, QuestionIcon::Exclamation).With("other")));
    EXPECT_EQ(Utf8(prepared), Utf8(seen.message));
    // The caller's buffer comes back unchanged, unlike the one given to the result dialog, which
    // rewrites line breaks in place.
    EXPECT_EQ(Utf8("C:\\new\\folder\r\nは作成出来ませんでした。"), Utf8(prepared));
}

// Which messages take a text, which a number.
enum Arg { None, Text, Number };
// Rows with a null exact text are still checked against FormatQuestionText, for being non-empty
// and for leftover placeholders.
struct MessageCase {
    unsigned id;
    Arg arg;
    const char* exact;  // the expected text where it is worth spelling out
};

TEST_F(QuestionTest, EveryMessageOfTheStringTableCanBeShown)
{
    const MessageCase cases[] = {
        { 1, None, nullptr },
        { 2, Text, "\r\nC:\\x\\y.QBQ\r\n は Quorbel の ワークファイルではありません。" },
        { 3, None, nullptr }, { 4, None, nullptr }, { 5, Text, nullptr }, { 6, Text, nullptr },
        { 7, Text, "\r\n保存している C:\\x\\y.QBQ のリストを\r\n\r\n全て消去して良いですか ？" },
        { 8, None, nullptr }, { 9, None, nullptr },
        { 10, None, "リスト テキスト ファイルが選択されました。\r\nファイル名をそのまま取り込みますか\r\nファイルリストを取り込みますか ？\n" },
        { 11, None, nullptr }, { 12, None, nullptr }, { 13, Text, nullptr },
        { 14, Number, "\r\n選択されている 7 個 のリストは\r\nファイルが無くて作業できません。 どうしますか ？" },
        { 15, None, nullptr }, { 16, None, nullptr },
        { 17, Text, "\r\nドライブ C:\\x\\y.QBQ\\ は準備できていないか有りません。" },
        { 18, Text, nullptr }, { 19, None, nullptr }, { 20, None, nullptr }, { 21, Text, nullptr },
        { 22, Text, nullptr }, { 23, None, nullptr }, { 24, None, nullptr },
        { 33, None, "　ソースファイルの選択" }, { 34, None, nullptr }, { 35, None, nullptr },
        { 36, None, nullptr }, { 37, None, nullptr }, { 38, None, nullptr }, { 39, None, nullptr },
        { 40, None, nullptr }, { 41, None, nullptr },
    };
    for (const MessageCase& c : cases) {
        // One slot serves both kinds: message 14 gets 7 and shows it as a count, message 17 gets
        // the pointer and adds a backslash after the path. Messages without an argument get 0.
        uintptr_t argument = c.arg == Text ? (uintptr_t)"C:\\x\\y.QBQ" : c.arg == Number ? 7 : 0;
        DialogSeen seen;
        AnswerNextDialog(IDC_ANSWER0, &seen);
        QuestionSpec asked = MakeQuestion(c.id, QuestionIcon::Information);
        asked.argument = argument;
        EXPECT_EQ(0, ShowQuestion(asked)) << "message " << c.id;
        EXPECT_TRUE(seen.shown) << "message " << c.id;
        EXPECT_FALSE(seen.message.empty()) << "message " << c.id;
        char text[kMessageSize];
        FormatQuestionText(text, c.id, argument);
        EXPECT_EQ(std::string(text), seen.message) << "message " << c.id;
        // Neither the path nor the number holds a percent sign, so one found here is a placeholder
        // left unfilled. The byte search is sound in CP932, where the second byte of a character
        // starts at 0x40 and cannot be '%', 0x25.
        EXPECT_EQ(std::string::npos, seen.message.find('%')) << "message " << c.id << ": " << Utf8(seen.message);
        if (c.exact) {
            EXPECT_EQ(Utf8(c.exact), Utf8(seen.message)) << "message " << c.id;
        }
    }
}

// A message about a real name: where CP932 holds the name the question is
// the CP932 one, byte for byte; a name CP932 lacks is shown as it is, by the
// dialog opened as a Unicode one, with the rest of the message unchanged.
TEST_F(QuestionTest, ARealNameIsShownAsItIsAndEveryOtherQuestionKeepsItsBytes)
{
    const uint32_t ids[] = { 2, 17, 18, 21, 22, IDS_NOCP932FORM, IDS_NAMENOTKEPT, IDS_DESTNOCP932, IDS_WILDNOCP932 };
    // Every character here has a CP932 form, including the circled digit and the half-width kana,
    // so the dialog must stay the non-Unicode one.
    const wchar_t* const fitting = L"C:\\x\\表①ｶﾅ.QBQ";
    // The accented letter, the Hangul and the emoji have no CP932 form, so this name would lose
    // characters in a conversion.
    const wchar_t* const lacking = L"C:\\x\\Café 한글 😀.QBQ";
    for (uint32_t id : ids) {
        SCOPED_TRACE("message " + std::to_string(id));
        DialogSeen cp932, real;
        AnswerNextDialog(IDC_ANSWER0, &cp932);
        EXPECT_EQ(0, ShowQuestion(MakeQuestion(id, QuestionIcon::Exclamation).With(fitting)));
        char text[kMessageSize];
        FormatQuestionText(text, id, (uintptr_t)Cp932Of(fitting).c_str());
        EXPECT_FALSE(cp932.unicode);
        EXPECT_EQ(Utf8(text), Utf8(cp932.message));
        // Compared as bytes too, because CP932 holds some characters under two codes and both
        // decode to the same UTF-8.
        EXPECT_EQ(std::string(text), cp932.message);

        AnswerNextDialog(IDC_ANSWER0, &real);
        EXPECT_EQ(0, ShowQuestion(MakeQuestion(id, QuestionIcon::Exclamation).With(lacking)));
        EXPECT_TRUE(real.unicode);
        // The CP932 message serves as the pattern: only the fitting name is exchanged for the
        // lacking one, so any other difference in the real message fails. If the name were not in
        // the text, replace would throw for a position of npos.
        std::string expected = Utf8(text);
        const std::string shown = Utf8Of(fitting);
        expected.replace(expected.find(shown), shown.size(), Utf8Of(lacking));
        EXPECT_EQ(expected, real.messageUtf8);
    }
}

// ---- Placement and long messages ---------------------------------------------------

struct Geometry {
    // The dialog's rectangle is in screen coordinates, while the client rectangle starts at 0, 0.
    RECT dialog, client;
    RECT control[4];      // 120..123, or 112, 2, 3 in client coordinates
    bool visible[4];
    RECT design[4];       // the template rectangles in pixels
    // Set by Measure only where the dialog has an IDC_MESSAGE control; otherwise it keeps its
    // initial value.
    int needed;           // height the message needs in the static
    POINT cursor;
    RECT cursorTarget;    // screen rectangle of the first focus control
    int answer;
};

// Turns a template rectangle from dialog units into pixels. Origin and size are mapped separately
// because rounding their sum can differ by a pixel: with a base width of 7, x 15 gives 26 and
// width 211 gives 369, together 395, but 226 mapped at once gives 396.
RECT DesignRect(HWND dialog, int x, int y, int w, int h)
{
    RECT r = { x, y, x + w, y + h };
    RECT size = { 0, 0, w, h };
    MapDialogRect(dialog, &r);
    MapDialogRect(dialog, &size);
    r.right = r.left + size.right;
    r.bottom = r.top + size.bottom;
    return r;
}

// Takes all measurements while the dialog is open, then posts a click on the first focus button,
// so the opening call returns 0. It serves both dialogs and tells them apart by IDC_RESULT_TEXT.
void Measure(HWND dialog, void* data)
{
    Geometry* g = (Geometry*)data;
    GetWindowRect(dialog, &g->dialog);
    GetClientRect(dialog, &g->client);
    const bool result = GetDlgItem(dialog, IDC_RESULT_TEXT) != nullptr;
    const int questionIds[4] = { IDC_MESSAGE, IDC_ANSWER0, IDC_ANSWER1, IDC_ANSWER2 };
    // The result dialog has one control fewer, so the copy button fills slots 2 and 3 and loops
    // over four entries stay valid.
    const int resultIds[4] = { IDC_RESULT_TEXT, IDC_RESULT_OK, IDC_RESULT_COPY, IDC_RESULT_COPY };
    const int* ids = result ? resultIds : questionIds;
    for (int k = 0; k < 4; ++k) {
        HWND c = GetDlgItem(dialog, ids[k]);
        GetWindowRect(c, &g->control[k]);
        // A RECT is laid out as two POINTs, hence the count of 2; this moves both corners from
        // screen to client coordinates.
        MapWindowPoints(nullptr, dialog, (POINT*)&g->control[k], 2);
        // Reads the control's own style bit. IsWindowVisible would also depend on the dialog
        // itself being shown.
        g->visible[k] = (GetWindowLongA(c, GWL_STYLE) & WS_VISIBLE) != 0;
    }
    if (result) {
        g->design[0] = DesignRect(dialog, 7, 7, 226, 110);
        g->design[1] = DesignRect(dialog, 145, 123, 78, 14);
        g->design[2] = g->design[3] = DesignRect(dialog, 16, 123, 78, 14);
    } else {
        // In these units the message reaches from y 6 to 61 and 122 from 46 to 60, so a visible
        // 122 lies over the lower lines of the text. That is why a long message has to push the
        // buttons down.
        g->design[0] = DesignRect(dialog, 25, 6, 192, 55);
        g->design[1] = DesignRect(dialog, 15, 66, 211, 14);
        g->design[2] = DesignRect(dialog, 15, 46, 211, 14);
        g->design[3] = DesignRect(dialog, 15, 87, 211, 14);
    }
    // The height the static's text needs, measured as a static draws it.
    HWND message = GetDlgItem(dialog, IDC_MESSAGE);
    if (message) {
        char text[2048];
        GetWindowTextA(message, text, sizeof text);
        RECT client;
        GetClientRect(message, &client);
        HDC dc = GetDC(message);
        // A DC fresh from GetDC has the system font, so the static's own font must be selected or
        // the height would be that of other text.
        SelectObject(dc, (HFONT)SendMessageA(message, WM_GETFONT, 0, 0));
        RECT r = { 0, 0, client.right, 0 };
        // With DT_CALCRECT nothing is drawn: the text is wrapped at the given width and r.bottom
        // is set. As r.top is 0, the bottom is the height.
        DrawTextA(dc, text, -1, &r, DT_CALCRECT | DT_WORDBREAK | DT_CENTER | DT_NOPREFIX | DT_EXPANDTABS);
        ReleaseDC(message, dc);
        g->needed = r.bottom;
    }
    GetCursorPos(&g->cursor);
    // Taken in screen coordinates like the pointer position, so PtInRect can compare the two
    // directly.
    GetWindowRect(GetDlgItem(dialog, result ? IDC_RESULT_OK : IDC_ANSWER0), &g->cursorTarget);
    PostMessageA(GetDlgItem(dialog, result ? IDC_RESULT_OK : IDC_ANSWER0), BM_CLICK, 0, 0);
}

int Width(const RECT& r) { return r.right - r.left; }

struct PlacementCase {
    const char* name;
    RECT main;  // the main window's rectangle
};

// A dialog as wide as the main window, but never narrower than its template:
// a narrow main window (or a high DPI, which widens the template) must not
// squeeze the buttons into each other.
TEST_F(QuestionTest, PlacedOverTheMainWindowsLowerEdgeAndWidenedByD)
{
    const PlacementCase cases[] = {
        { "as created", { app.settings.windowRect[0], app.settings.windowRect[1],
                          app.settings.windowRect[2], app.settings.windowRect[3] } },
        { "wide", { 100, 50, 900, 600 } },
        { "narrower than the template", { 200, 100, 420, 700 } },
    };
    for (const PlacementCase& c : cases) {
        // The four stored values lie in RECT's order: left, top, right, bottom. The window itself
        // is not moved; the dialog is placed by the stored rectangle.
        memcpy(app.settings.windowRect, &c.main, sizeof c.main);
        const int f = app.frameInsetX;
        Geometry g = {};
        OnNextDialog(Measure, &g);
        ASSERT_EQ(0, ShowQuestion(MakeQuestion(IDS_DESTEXISTS, QuestionIcon::Question)
                                      .Answers(IDS_UPDATE, IDS_OVERWRITE, kTemplateText)
                                      .With("C:\\a.lzh")));
        // Every control keeps its right margin: it grew with the dialog.
        const int grow = Width(g.control[1]) - Width(g.design[1]);
        // The third row is 420 - 200 = 220 pixels wide and counts as narrow; the wide row has 800.
        const bool narrow = c.main.right - c.main.left < 300;
        // The inset is applied at the left, right and bottom edges. For the wide row the dialog
        // must run from 100 + f to 900 - f and end at 600 - f.
        EXPECT_EQ(c.main.left + f, g.dialog.left) << c.name;
        if (narrow) {
            EXPECT_EQ(0, grow) << c.name << ": the template's width is kept";
            // Keeping the template's width from the same left edge, the dialog has to reach past
            // the narrow window's right side.
            EXPECT_GT(g.dialog.right, c.main.right - f) << c.name;
        } else {
            EXPECT_EQ(c.main.right - f, g.dialog.right) << c.name;
        }
        EXPECT_EQ(c.main.bottom - f, g.dialog.bottom) << c.name;
        for (int k = 0; k < 4; ++k) {
            EXPECT_EQ(g.design[k].left, g.control[k].left) << c.name << " control " << k;
            EXPECT_EQ(g.design[k].top, g.control[k].top) << c.name << " control " << k;
        }
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(Width(g.design[k]) + grow, Width(g.control[k])) << c.name << " control " << k;
        // Left and right margins may differ by one pixel, as dialog units are rounded to pixels.
        EXPECT_NEAR(g.design[1].left, g.client.right - g.control[1].right, 1) << c.name << ": 121 keeps its margins";
        // The pointer is on the first button.
        EXPECT_TRUE(PtInRect(&g.cursorTarget, g.cursor)) << c.name;
    }
}

// Wherever the main window is, the dialog stays whole inside the work area:
// a main window at the top of the screen with a message that makes the
// dialog grow upwards, one that reaches past the screen's lower or right edge.
TEST_F(QuestionTest, StaysInsideTheWorkArea)
{
    // The work area is the screen without the taskbar, and its origin need not be 0, 0, so the
    // rows are built from its edges.
    RECT work;
    SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
    const std::string path = "C:\\" + std::string(120, 'a') + "\\" + std::string(135, 'b');
    // In the first row the main window ends only 120 pixels below the top, so a dialog growing
    // upwards from that edge would leave the screen unless it is moved back.
    const PlacementCase cases[] = {
        { "at the top with a long message", { work.left + 10, work.top, work.left + 330, work.top + 120 } },
        { "below the screen", { work.left + 20, work.bottom - 60, work.left + 600, work.bottom + 300 } },
        { "past the right edge", { work.right - 150, work.top + 200, work.right + 400, work.top + 500 } },
    };
    // Kept so that the shared settings can be put back after the loop has overwritten them.
    const RECT created = { app.settings.windowRect[0], app.settings.windowRect[1],
                           app.settings.windowRect[2], app.settings.windowRect[3] };
    for (const PlacementCase& c : cases) {
        memcpy(app.settings.windowRect, &c.main, sizeof c.main);
        Geometry g = {};
        OnNextDialog(Measure, &g);
        ShowQuestion(MakeQuestion(IDS_NOTWORKFILE, QuestionIcon::Exclamation)
                         .Answers(kTemplateText, kHiddenButton, kHiddenButton)
                         .With(path.c_str()));
        EXPECT_GE(g.dialog.top, work.top) << c.name;
        EXPECT_GE(g.dialog.left, work.left) << c.name;
        EXPECT_LE(g.dialog.bottom, work.bottom) << c.name;
        EXPECT_LE(g.dialog.right, work.right) << c.name;
        // Keeping the dialog in the work area must not be bought by cutting off its lower part.
        EXPECT_LE(g.control[1].bottom, g.client.bottom) << c.name << ": the button is inside";
    }
    memcpy(app.settings.windowRect, &created, sizeof created);
}

TEST_F(QuestionTest, ALongFormattedMessageIsShownWhole)
{
    // Message 2 with a path of 259 bytes: about 310 bytes of message.
    std::string path = "C:\\" + std::string(120, 'a') + "\\" + std::string(135, 'b');
    // 3 + 120 + 1 + 135 bytes, the longest path that fits MAX_PATH, 260, with its terminating
    // zero.
    ASSERT_EQ(259u, path.size());
    const std::string expected = "\r\n" + path + "\r\n は Quorbel の ワークファイルではありません。";
    // answer1 goes unchanged into Answers as the field for 122: 0 hides the button, -1 shows it
    // with the template's text. A mainWidth of 0 leaves the created width.
    struct Row { const char* name; int answer1; int mainWidth; };
    const Row rows[] = {
        { "122 hidden", 0, 0 },
        { "122 shown over the text", -1, 0 },
        { "narrow window, 122 hidden", 0, 320 },
        { "narrow window, 122 shown", -1, 320 },
    };
    const RECT created = { app.settings.windowRect[0], app.settings.windowRect[1],
                           app.settings.windowRect[2], app.settings.windowRect[3] };
    for (const Row& row : rows) {
        // Restored at the start of each pass, so a width of 320 set for one row does not carry
        // over.
        memcpy(app.settings.windowRect, &created, sizeof created);
        if (row.mainWidth) app.settings.windowRect[2] = app.settings.windowRect[0] + row.mainWidth;
        Geometry g = {};
        OnNextDialog(Measure, &g);
        const QuestionSpec asked = MakeQuestion(IDS_NOTWORKFILE, QuestionIcon::Exclamation)
                                       .Answers(kTemplateText, row.answer1, kHiddenButton)
                                       .With(path.c_str());
        EXPECT_EQ(0, ShowQuestion(asked)) << row.name;
        char text[kMessageSize];
        FormatQuestionText(text, IDS_NOTWORKFILE, (uintptr_t)path.c_str());
        EXPECT_EQ(expected, std::string(text)) << row.name;
        // In CP932 the message is 2 + 259 + 2 + 45 = 308 bytes, so a buffer or a cut at 256 would
        // be noticed.
        EXPECT_GT(strlen(text), 300u);
        // The static holds the whole text and has the room to show it: no
        // visible button covers the lines it needs.
        EXPECT_GE(g.control[0].bottom - g.control[0].top, g.needed) << row.name;
        for (int k = 1; k < 4; ++k) {
            // A hidden button covers nothing, so it may overlap the text.
            if (!g.visible[k]) continue;
            EXPECT_GE(g.control[k].top, g.control[0].top + g.needed) << row.name << " button " << k;
        }
        EXPECT_LE(g.control[3].bottom, g.client.bottom) << row.name;
        // The room for the long text is gained upwards: the lower edge stays at the main window's
        // bottom less the inset.
        EXPECT_EQ(app.settings.windowRect[3] - app.frameInsetX, g.dialog.bottom) << row.name;
    }
    // A short message keeps the designed layout.
    memcpy(app.settings.windowRect, &created, sizeof created);
    Geometry g = {};
    OnNextDialog(Measure, &g);
    ShowQuestion(
        MakeQuestion(IDS_NOSELECTION, QuestionIcon::Exclamation).Answers(kTemplateText, kTemplateText, IDS_ALLENTRIES));
    // With 122 visible over a short text, nothing may be pushed down.
    for (int k = 0; k < 4; ++k) EXPECT_EQ(g.design[k].top, g.control[k].top) << "control " << k;
}

// ---- The result dialog --------------------------------------------------------------

struct ResultCase {
    const char* name;
    Act act;
    int result;
    int rightClickLevel;
};

TEST_F(QuestionTest, ResultDialogAnswersAndLineBreaks)
{
    // Here Esc and the close box answer 0 like O K, not 3 as in a question, and a right-button
    // answer sets the level to 2 instead of 1.
    const ResultCase cases[] = {
        { "O K", { Click, IDC_RESULT_OK }, 0, 0 },
        { "Esc", { Key, VK_ESCAPE }, 0, 0 },
        { "Enter", { Key, VK_RETURN }, 0, 0 },
        { "close box", { CloseBox, 0 }, 0, 0 },
        { "copy", { Click, IDC_RESULT_COPY }, 1, 0 },
        { "stray commands, then copy", { StrayThenClick, IDC_RESULT_COPY }, 1, 0 },
        { "right button on copy", { Right, IDC_RESULT_COPY }, 1, 2 },
        { "right button on O K", { Right, IDC_RESULT_OK }, 0, 2 },
    };
    for (const ResultCase& c : cases) {
        // The buffer needs spare room because the dialog expands each lone "\n" to "\r\n" in
        // place. Three are lone here, so 30 characters become 33; the pair after "second" must
        // stay a single break.
        char text[128] = "first line\nsecond\r\nthird\n\nlast";
        app.rightClickLevel = 0;
        OnNextDialog(DoAct, (void*)&c.act);
        // Opened directly through its dialog procedure, with the text buffer as lParam; the return
        // value is the one the dialog was ended with.
        INT_PTR result = DialogBoxParamA(app.hInstance, MAKEINTRESOURCEA(IDD_RESULT), app.mainWindow,
                                         QuestionDialogProc, (LPARAM)text);
        EXPECT_EQ(c.result, result) << c.name;
        EXPECT_EQ(c.rightClickLevel, app.rightClickLevel) << c.name;
        EXPECT_STREQ("first line\r\nsecond\r\nthird\r\n\r\nlast", text) << c.name;
    }
}

TEST_F(QuestionTest, ResultDialogShowsTheTextLineByLineAndMovesOK)
{
    char text[256] = "a.txt\nb.txt\nc.txt";
    DialogSeen seen;
    AnswerNextDialog(IDC_RESULT_OK, &seen);
    ASSERT_EQ(0, DialogBoxParamA(app.hInstance, MAKEINTRESOURCEA(IDD_RESULT), app.mainWindow,
                                 QuestionDialogProc, (LPARAM)text));
    EXPECT_EQ("a.txt\r\nb.txt\r\nc.txt", seen.message);
    EXPECT_EQ("O K", seen.buttonText[0]);
    EXPECT_EQ(Utf8("結果をコピー"), Utf8(seen.buttonText[1]));

    const RECT wide = { 50, 40, 850, 640 };
    memcpy(app.settings.windowRect, &wide, sizeof wide);
    Geometry g = {};
    OnNextDialog(Measure, &g);
    char again[64] = "x\ny";
    ASSERT_EQ(0, DialogBoxParamA(app.hInstance, MAKEINTRESOURCEA(IDD_RESULT), app.mainWindow,
                                 QuestionDialogProc, (LPARAM)again));
    EXPECT_EQ(wide.left + app.frameInsetX, g.dialog.left);
    EXPECT_EQ(wide.right - app.frameInsetX, g.dialog.right);
    EXPECT_EQ(wide.bottom - app.frameInsetX, g.dialog.bottom);
    const int grow = Width(g.control[0]) - Width(g.design[0]);
    // Without real widening the check that O K moves by this amount would prove nothing.
    EXPECT_GT(grow, 0);
    EXPECT_EQ(g.design[1].left + grow, g.control[1].left) << "O K moves right by D";
    // O K keeps its width and moves, whereas the buttons of a question stay in place and widen.
    EXPECT_EQ(Width(g.design[1]), Width(g.control[1]));
    EXPECT_EQ(g.design[2].left, g.control[2].left) << "the copy button stays at the left";
    EXPECT_TRUE(PtInRect(&g.cursorTarget, g.cursor)) << "the pointer is on O K";
}

// ---- The icon -------------------------------------------------------------------------

struct IconProbe {
    int differing;  // pixels of the icon's square that differ from the face colour
};

// Forces a repaint, counts the pixels that differ from the background in a 32 by 32 square, and
// then clicks 121 to end the dialog.
void CALLBACK LookAtIcon(HWND dialog, UINT, UINT_PTR timer, DWORD)
{
    KillTimer(dialog, timer);
    // A timer procedure gets no user data, so the probe travels in the dialog's DWLP_USER slot.
    // This works only while the dialog procedure does not use that slot itself.
    IconProbe* probe = (IconProbe*)GetWindowLongPtrA(dialog, DWLP_USER);
    // RDW_UPDATENOW paints before the call returns; without it the pixels could be read before the
    // icon is drawn.
    RedrawWindow(dialog, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
    HDC dc = GetDC(dialog);
    // The corner at 2, 2 lies outside the icon's square and stands for the face colour.
    COLORREF face = GetPixel(dc, 2, 2);
    for (int y = 16; y < 48; ++y)
        for (int x = 6; x < 38; ++x)
            if (GetPixel(dc, x, y) != face) ++probe->differing;
    ReleaseDC(dialog, dc);
    PostMessageA(GetDlgItem(dialog, IDC_ANSWER0), BM_CLICK, 0, 0);
}

void StartIconLook(HWND dialog, void* data)
{
    // Stored before the timer is started, because the timer procedure reads it back.
    SetWindowLongPtrA(dialog, DWLP_USER, (LONG_PTR)data);
    SetTimer(dialog, 1, 150, LookAtIcon);
}

TEST_F(QuestionTest, PaintsTheSystemIconOfItsKind)
{
    // Kind 0 is left out because it opens no dialog, so there would be nothing to look at.
    for (int kind = 1; kind <= 4; ++kind) {
        IconProbe probe = {};
        OnNextDialog(StartIconLook, &probe);
        app.popupContext = 0;
        EXPECT_EQ(0, ShowQuestion(MakeQuestion(IDS_ABOUT, (QuestionIcon)kind)));
        // More than 40 of the 1024 pixels must differ, so a few stray ones do not pass for an
        // icon.
        EXPECT_GT(probe.differing, 40) << "icon kind " << kind;
        EXPECT_EQ(0, app.popupContext) << "icon kind " << kind << ": the list's popup context is left alone";
    }
}

}  // namespace
