// Menus: what PrepareMenu greys, checks and adds; the label click regions and
// their popups; choosing a menu item with the right mouse button.
#include "tests/support/testsupport.h"
#include "app/startup.h"
#include "ui/dispatch.h"
#include "ui/resource.h"
#include <algorithm>
#include <string.h>

namespace {

// Where the tests show the main window: away from the top-left corner, where
// the hidden windows of other tests stand and their dialogs open.
const int kShownX = 700, kShownY = 480;

// ---- Menu contents ----------------------------------------------------------

// One item as the test sees it: its id (0 for a separator) and whether it is
// greyed or checked.
struct Item {
    UINT id;
    bool grey;
    bool check;
};

Item ItemAt(HMENU menu, int position)
{
    UINT state = GetMenuState(menu, position, MF_BYPOSITION);
    UINT id = (state & MF_SEPARATOR) ? 0 : GetMenuItemID(menu, position);
    return { id, (state & MF_GRAYED) != 0, (state & MF_CHECKED) != 0 };
}

Item ItemById(HMENU menu, UINT id)
{
    UINT state = GetMenuState(menu, id, MF_BYCOMMAND);
    return { id, (state & MF_GRAYED) != 0, (state & MF_CHECKED) != 0 };
}

// The ids from a position to the end, separators as 0.
std::vector<UINT> IdsFrom(HMENU menu, int position)
{
    std::vector<UINT> ids;
    for (int i = position; i < GetMenuItemCount(menu); ++i) ids.push_back(ItemAt(menu, i).id);
    return ids;
}

std::string Describe(const std::vector<UINT>& ids)
{
    std::string s;
    for (UINT id : ids) s += (s.empty() ? "" : " ") + (id ? std::to_string(id) : std::string("-"));
    return "[" + s + "]";
}

std::string MenuText(HMENU menu, UINT id)
{
    char text[128] = "";
    GetMenuStringA(menu, id, text, sizeof text, MF_BYCOMMAND);
    return text;
}

// ---- Real mouse input in an open menu ---------------------------------------

// The visible popup window of a menu (any menu when none is named).
HWND VisiblePopupMenu(HMENU menu = nullptr)
{
    HWND popup = nullptr;
    while ((popup = FindWindowExA(nullptr, popup, "#32768", nullptr)))
        if (IsWindowVisible(popup) && (!menu || (HMENU)SendMessageA(popup, MN_GETHMENU, 0, 0) == menu))
            return popup;
    return nullptr;
}

bool WaitFor(bool (*condition)(), int milliseconds)
{
    for (int waited = 0; waited < milliseconds; waited += 10) {
        if (condition()) return true;
        Sleep(10);
    }
    return condition();
}

void MoveMouse(int x, int y)
{
    INPUT input = {};
    input.type = INPUT_MOUSE;
    input.mi.dx = x * 65535 / (GetSystemMetrics(SM_CXSCREEN) - 1);
    input.mi.dy = y * 65535 / (GetSystemMetrics(SM_CYSCREEN) - 1);
    input.mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
    SendInput(1, &input, sizeof input);
}

void MouseButton(DWORD flags)
{
    INPUT input = {};
    input.type = INPUT_MOUSE;
    input.mi.dwFlags = flags;
    SendInput(1, &input, sizeof input);
}

// The script of the helper thread: open a menu of the menu bar with a left
// click, move onto one item, press and release the right button there.
struct MenuScript {
    POINT barItem;         // screen point of the menu bar caption
    HMENU menu;            // the popup that opens
    int position;          // item to release the right button over
    DWORD mainThread;
    bool menuOpened = false;
    bool itemFound = false;
    bool closedByRelease = false;
};

// Every wait below is on something the program or the system shows, so that
// the script keeps its order however slowly the menu loop runs.
DWORD WINAPI RunMenuScript(void* data)
{
    MenuScript* s = (MenuScript*)data;
    MoveMouse(s->barItem.x, s->barItem.y);
    Sleep(50);
    MouseButton(MOUSEEVENTF_LEFTDOWN);
    MouseButton(MOUSEEVENTF_LEFTUP);
    static HMENU wanted;
    wanted = s->menu;
    s->menuOpened = WaitFor([] { return VisiblePopupMenu(wanted) != nullptr; }, 8000);
    if (s->menuOpened) {
        static RECT item;
        static int position;
        position = s->position;
        s->itemFound = WaitFor([] { return GetMenuItemRect(nullptr, wanted, position, &item) != 0; }, 2000);
        if (s->itemFound) {
            MoveMouse((item.left + item.right) / 2, (item.top + item.bottom) / 2);
            Sleep(100);
            // Held until an idle moment of the menu loop has seen it down.
            MouseButton(MOUSEEVENTF_RIGHTDOWN);
            WaitFor([] { return app.menuButtonState == 2; }, 5000);
            MouseButton(MOUSEEVENTF_RIGHTUP);
            WaitFor([] { return app.menuButtonState == 0; }, 5000);
        }
        s->closedByRelease = WaitFor([] { return VisiblePopupMenu() == nullptr; }, 1500);
        // A menu that is still open is closed here, so that the loop ends.
        for (int i = 0; i < 50 && VisiblePopupMenu(); ++i) {
            PostMessageA(app.mainWindow, WM_CANCELMODE, 0, 0);
            Sleep(100);
        }
    }
    Sleep(300);
    PostThreadMessageA(s->mainThread, WM_QUIT, 0, 0);
    return 0;
}

}  // namespace

// ---- PrepareMenu --------------------------------------------------------------

class PrepareMenus : public MainWindowTest {};

struct EditMenuCase {
    const char* what;
    int entries;                 // list entries e0, e1, ...
    int selected;                // index of the one selected entry, -1 none
    int popupContext;
    bool clipboardText;
    bool grey[5];                // 33632 .. 33636
    std::vector<UINT> appended;  // from position 5, 0 a separator
    bool clearGrey;              // 33641 when appended
};

static const EditMenuCase kEditMenuCases[] = {
    { "empty list from the menu bar", 0, -1, 0, false,
      { true, true, true, true, true }, { IDM_OPENLIST, 0, IDM_CLEARLIST }, true },
    { "one entry, nothing selected", 1, -1, 0, true,
      { false, true, false, false, true }, { IDM_SAVELIST, IDM_OPENLIST, 0, IDM_CLEARLIST }, false },
    { "three entries, one selected", 3, 1, 0, true,
      { false, false, false, false, false }, { IDM_SAVELIST, IDM_OPENLIST, 0, IDM_CLEARLIST }, false },
    { "popup on entry 2", 3, -1, 3, true,
      { false, true, false, false, false }, { IDM_REMOVEONE, 0, IDM_POPUPCANCEL }, false },
    { "popup outside the entries", 3, 0, -1, false,
      { false, false, false, true, false }, { 0, IDM_POPUPCANCEL }, false },
    { "popup on an entry of an empty list", 0, -1, 1, false,
      { true, true, true, true, true }, { IDM_REMOVEONE, 0, IDM_POPUPCANCEL }, false },
};

TEST_F(PrepareMenus, EditMenuGreysByTheListAndAddsTheItemsOfItsContext)
{
    for (const EditMenuCase& c : kEditMenuCases) {
        std::vector<std::string> entries;
        for (int i = 0; i < c.entries; ++i) entries.push_back("C:\\qbmenus\\e" + std::to_string(i));
        SetListEntries(entries);
        if (c.selected >= 0) SendMessageA(app.fileList, LB_SETSEL, TRUE, c.selected);
        SetClipboardText(c.clipboardText ? "C:\\qbmenus\\pasted" : nullptr);
        app.activeCombo = 1;
        // Twice: what one opening appended is gone at the next.
        for (int round = 0; round < 2; ++round) {
            app.popupContext = c.popupContext;
            PrepareMenu(app.editMenu);
        }
        EXPECT_EQ(-1, app.activeCombo) << c.what;
        for (int k = 0; k < 5; ++k)
            EXPECT_EQ(c.grey[k], ItemAt(app.editMenu, k).grey) << c.what << ": item " << IDM_INVERT + k;
        EXPECT_EQ(Describe(c.appended), Describe(IdsFrom(app.editMenu, 5))) << c.what;
        if (c.popupContext == 0) {
            EXPECT_EQ(c.clearGrey, ItemById(app.editMenu, IDM_CLEARLIST).grey) << c.what;
        }
    }
}

TEST_F(PrepareMenus, AppendedItemsCarryTheirTexts)
{
    struct { int popupContext; UINT id; const char* text; } cases[] = {
        { 0, IDM_SAVELIST, "リストを保存(&A)" },
        { 0, IDM_OPENLIST, "リストを開く (&O)" },
        { 0, IDM_CLEARLIST, "全リストクリアー" },
        { 1, IDM_REMOVEONE, "  此を除く (&F)" },
        { 1, IDM_POPUPCANCEL, "  キャンセル (&X)" },
    };
    SetListEntries({ "C:\\qbmenus\\a" });
    for (const auto& c : cases) {
        app.popupContext = c.popupContext;
        PrepareMenu(app.editMenu);
        EXPECT_EQ(Utf8(c.text), Utf8(MenuText(app.editMenu, c.id))) << c.id;
    }
}

// The menu bar's four titles as they read, and an access key on every item
// of their menus (the work-list submenu's title included). The fifth, empty
// title holds the history combos' popup, which is never opened from the bar.
TEST_F(PrepareMenus, MenuBarTitlesAndAccessKeys)
{
    const char* const titles[] = { " ファイル(&F)", " 編集 (&E)", " 設定 (&S)", " ヘルプ(&H)" };
    ASSERT_LE(4, GetMenuItemCount(app.menuBar));
    for (int i = 0; i < 4; ++i) {
        char text[128] = "";
        GetMenuStringA(app.menuBar, i, text, sizeof text, MF_BYPOSITION);
        EXPECT_EQ(Utf8(titles[i]), Utf8(text)) << "title " << i;
        HMENU menu = GetSubMenu(app.menuBar, i);
        for (int k = 0; k < GetMenuItemCount(menu); ++k) {
            if (GetMenuState(menu, k, MF_BYPOSITION) & MF_SEPARATOR) continue;
            char item[128] = "";
            GetMenuStringA(menu, k, item, sizeof item, MF_BYPOSITION);
            EXPECT_NE(nullptr, strchr(item, '&')) << Utf8(titles[i]) << " item " << k << ": " << Utf8(item);
        }
    }
    EXPECT_EQ(Utf8("フォルダー情報を付加(&D)"), Utf8(MenuText(app.settingsMenu, IDM_OPTION_FIRST)));
}

TEST_F(PrepareMenus, FileMenuFollowsTheSaveStates)
{
    struct { int suppressed; int blocked; bool exitCheck; bool listCheck; bool saveGrey; } cases[] = {
        { 0, 0, true, false, false },
        { 1, 0, false, false, false },
        { 0, 8, true, true, true },
        { 1, 8, false, true, true },
    };
    for (const auto& c : cases) {
        app.stateSaveSuppressed = c.suppressed;
        app.saveInPlaceBlocked = c.blocked;
        app.activeCombo = 0;
        PrepareMenu(app.fileMenu);
        std::string row = "suppressed " + std::to_string(c.suppressed) + " blocked " + std::to_string(c.blocked);
        EXPECT_EQ(c.exitCheck, ItemById(app.fileMenu, IDM_EXIT).check) << row;
        EXPECT_EQ(c.listCheck, ItemAt(app.fileMenu, 1).check) << row;
        EXPECT_EQ(c.saveGrey, ItemById(app.fileMenu, IDM_SAVEWORK).grey) << row;
        EXPECT_EQ(-1, app.activeCombo) << row;
    }
    app.stateSaveSuppressed = 1;
}

TEST_F(PrepareMenus, SettingsMenuFollowsTheOptionsAndTheRealTopmostStyle)
{
    static const int32_t patterns[2][kOptionCount] = {
        { 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1 },
        { 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0 },
    };
    for (int p = 0; p < 2; ++p) {
        memcpy(app.settings.options, patterns[p], sizeof patterns[p]);
        // The window's style wins over the stored AlwaysOnTop.
        bool topmost = p == 0;
        SetTopmost(app.mainWindow, topmost);
        ASSERT_EQ(topmost, (GetWindowLongA(app.mainWindow, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0) << p;
        PrepareMenu(app.settingsMenu);
        EXPECT_EQ(topmost ? 1 : 0, app.settings.options[AlwaysOnTop]) << "pattern " << p;
        for (int i = 0; i < kOptionCount; ++i) {
            int expected = i == AlwaysOnTop ? (topmost ? 1 : 0) : patterns[p][i];
            EXPECT_EQ(expected == 1, ItemById(app.settingsMenu, IDM_OPTION_FIRST + i).check)
                << "pattern " << p << " option " << i;
        }
    }
}

struct ComboMenuCase {
    const char* what;
    int combo;
    const char* editText;
    int entries;
    bool openItem;           // 33622 at position 5
    bool grey[4];            // 33616, 33617, 33618, 33621
};

static const ComboMenuCase kComboMenuCases[] = {
    { "destination with text, empty history", 0, "C:\\qbmenus\\a.lzh", 0, true, { false, false, true, true } },
    { "destination empty, one entry", 0, "", 1, false, { true, true, true, false } },
    { "destination with text, two entries", 0, "C:\\x.zip", 2, true, { false, false, false, false } },
    { "wildcard with text", 1, "*.txt", 1, false, { false, false, true, false } },
    { "wildcard empty, two entries", 1, "", 2, false, { true, true, false, false } },
};

TEST_F(PrepareMenus, ComboMenuForTheActiveCombo)
{
    for (const ComboMenuCase& c : kComboMenuCases) {
        HWND combo = app.combo[c.combo];
        SendMessageA(combo, CB_RESETCONTENT, 0, 0);
        for (int i = 0; i < c.entries; ++i)
            SendMessageA(combo, CB_ADDSTRING, 0, (LPARAM)(c.combo ? "*.e" : "C:\\e"));
        SetWindowTextA(app.comboEdit[c.combo], c.editText);
        app.activeCombo = c.combo;
        app.menuButtonState = 1;
        // Twice: the open item never stands twice.
        PrepareMenu(app.comboMenu);
        PrepareMenu(app.comboMenu);
        EXPECT_EQ(-1, app.menuButtonState) << c.what;
        EXPECT_EQ(std::string(c.editText), Cp932Of(app.comboMenuText)) << c.what;
        int expectedCount = c.openItem ? 8 : 7;
        EXPECT_EQ(expectedCount, GetMenuItemCount(app.comboMenu)) << c.what;
        if (c.openItem) {
            EXPECT_EQ((UINT)IDM_COMBO_OPEN, ItemAt(app.comboMenu, 5).id) << c.what;
            EXPECT_EQ(Utf8("送り先を開く(&F)"), Utf8(MenuText(app.comboMenu, IDM_COMBO_OPEN))) << c.what;
        }
        const UINT ids[4] = { IDM_COMBO_ADD, IDM_COMBO_DELETE, IDM_COMBO_SORT, IDM_COMBO_CLEAR };
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(c.grey[k], ItemById(app.comboMenu, ids[k]).grey) << c.what << ": item " << ids[k];
        RemoveMenu(app.comboMenu, IDM_COMBO_OPEN, MF_BYCOMMAND);
    }
}

TEST_F(PrepareMenus, ComboMenuWithoutAnActiveComboOffersNothing)
{
    // Reached from its place in the menu bar after another menu set activeCombo to -1.
    app.activeCombo = -1;
    PrepareMenu(app.comboMenu);
    for (int i = 0; i < GetMenuItemCount(app.comboMenu); ++i) {
        Item item = ItemAt(app.comboMenu, i);
        if (item.id) {
            EXPECT_TRUE(item.grey) << "item " << item.id;
        }
    }
    EXPECT_EQ(7, GetMenuItemCount(app.comboMenu));
}

TEST_F(PrepareMenus, WorkListMenuIsFilledWhenItOpens)
{
    RemoveTree("C:\\qbmenus");
    MakeFile("C:\\qbmenus\\work\\beta.QBQ");
    MakeFile("C:\\qbmenus\\work\\alpha.QBQ");
    MakeFile("C:\\qbmenus\\work\\other.txt");
    strcpy(app.settings.workFolder, "C:\\qbmenus\\work\\");
    SendMessageA(app.mainWindow, WM_INITMENUPOPUP, (WPARAM)app.workListMenu, 1);
    ASSERT_EQ(2, GetMenuItemCount(app.workListMenu));
    EXPECT_EQ("alpha", MenuText(app.workListMenu, IDM_WORKLIST_FIRST));
    EXPECT_EQ("beta", MenuText(app.workListMenu, IDM_WORKLIST_FIRST + 1));
    RemoveTree("C:\\qbmenus");
}

TEST_F(PrepareMenus, EditMenuFromTheMenuBarStartsWithoutAPopupContext)
{
    // lParam 1: the popup at position 1 of the menu bar; lParam 0: a popup
    // shown elsewhere, which keeps the context its caller set.
    SetListEntries({ "C:\\a" });
    struct { LPARAM lParam; int contextAfter; std::vector<UINT> appended; } cases[] = {
        { 1, 0, { IDM_SAVELIST, IDM_OPENLIST, 0, IDM_CLEARLIST } },
        { 0, -1, { 0, IDM_POPUPCANCEL } },
        { MAKELPARAM(1, TRUE), -1, { 0, IDM_POPUPCANCEL } },
    };
    for (const auto& c : cases) {
        app.popupContext = -1;
        SendMessageA(app.mainWindow, WM_INITMENUPOPUP, (WPARAM)app.editMenu, c.lParam);
        EXPECT_EQ(c.contextAfter, app.popupContext) << "lParam " << c.lParam;
        EXPECT_EQ(Describe(c.appended), Describe(IdsFrom(app.editMenu, 5))) << "lParam " << c.lParam;
    }
}

// ---- The menu loop: selection, idle moments -------------------------------------

class MenuLoop : public MainWindowTest {
protected:
    // Messages posted by the idle handling: to the window, and to the thread.
    std::vector<std::string> Posted()
    {
        std::vector<std::string> posted;
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_KEYDOWN || msg.message == WM_KEYUP)
                posted.push_back(std::string(msg.message == WM_KEYDOWN ? "down " : "up ") + std::to_string(msg.wParam));
            else if (msg.message == WM_APP + 4)
                posted.push_back((msg.hwnd ? "window " : "thread ") + std::to_string(msg.wParam));
        }
        return posted;
    }
};

TEST_F(MenuLoop, SelectionIsKeptOnlyForItemsThatCanBeChosen)
{
    struct { UINT flags; int guard; UINT expected; } cases[] = {
        { MF_STRING, 0, 32790 },
        { MF_CHECKED | MF_HILITE, 0, 32790 },
        { MF_GRAYED, 0, 0 },
        { MF_DISABLED, 0, 0 },
        { MF_POPUP, 0, 0 },
        { MF_SEPARATOR, 0, 0 },
        { 0xFFFF, 0, 0 },            // the menu closes
        { MF_STRING, 2, 1234 },      // during a label popup nothing is recorded
    };
    for (const auto& c : cases) {
        app.menuSelection = 1234;
        app.clickRegionState = c.guard;
        SendMessageA(app.mainWindow, WM_MENUSELECT, MAKEWPARAM(32790, c.flags), (LPARAM)app.settingsMenu);
        EXPECT_EQ(c.expected, app.menuSelection) << "flags " << c.flags;
    }
    app.clickRegionState = 0;
}

TEST_F(MenuLoop, ReleasedRightButtonChoosesTheSelectionAtTheNextIdleMoment)
{
    // The right button is up here; the state says it was down at the last idle moment.
    struct { WPARAM source; UINT selection; int state; std::vector<std::string> posted; int stateAfter; } cases[] = {
        { MSGF_MENU, 32790, 2, { "down 18", "up 18", "thread 32790" }, 0 },
        { MSGF_MENU, 0, 2, {}, 0 },
        { MSGF_MENU, 32790, 0, {}, 0 },
        { MSGF_DIALOGBOX, 32790, 2, {}, 2 },   // a dialog's idle moment is no menu's
    };
    for (const auto& c : cases) {
        Posted();
        app.menuSelection = c.selection;
        app.menuButtonState = c.state;
        SendMessageA(app.mainWindow, WM_ENTERIDLE, c.source, 0);
        EXPECT_EQ(c.posted, Posted()) << "source " << c.source << " selection " << c.selection;
        EXPECT_EQ(c.stateAfter, app.menuButtonState) << "source " << c.source;
    }

    // A new menu loop forgets the button and the selection of the last one.
    app.menuSelection = 32790;
    app.menuButtonState = 2;
    SendMessageA(app.mainWindow, WM_ENTERMENULOOP, FALSE, 0);
    EXPECT_EQ(0u, app.menuSelection);
    EXPECT_EQ(0, app.menuButtonState);
}

static void CALLBACK QuitLoop(HWND, UINT, UINT_PTR timer, DWORD)
{
    KillTimer(nullptr, timer);
    PostQuitMessage(0);
}

TEST_F(MenuLoop, ChoiceReachesTheDispatcherThroughTheMessageLoop)
{
    // WM_APP + 4 without a window: the loop hands it to the main window after
    // the keys that close the menu.
    app.settings.options[ListDrop] = 0;
    PostMessageA(app.mainWindow, WM_KEYUP, VK_MENU, 0);
    PostMessageA(nullptr, WM_APP + 4, IDM_OPTION_FIRST + ListDrop, 0);
    SetTimer(nullptr, 0, 50, QuitLoop);
    RunMessageLoop();
    EXPECT_EQ(1, app.settings.options[ListDrop]);
}

// ---- Label click regions -----------------------------------------------------

enum Region { kNone, kListLabel, kFilterLabel, kDestLabel };

struct RegionCase {
    const char* what;
    int xh, x;      // x = xh * h + x
    int yh, y;
    Region region;
};

static const RegionCase kRegionCases[] = {
    { "top-left corner", 0, 0, 0, 0, kListLabel },
    { "last pixel of the list label", 9, -1, 1, 1, kListLabel },
    { "right of the list label", 9, 0, 1, 1, kNone },
    { "below the list label", 9, -1, 1, 2, kNone },
    { "left of the wildcard label", 25, 22, 0, 0, kNone },
    { "first pixel of the wildcard label", 25, 23, 0, 0, kFilterLabel },
    { "far end of the wildcard row", 31, 24, 1, 1, kFilterLabel },
    { "below the wildcard label", 25, 23, 1, 2, kNone },
    { "first pixel of the destination label", 0, 0, 17, 35, kDestLabel },
    { "last pixel of the destination label", 8, -1, 18, 34, kDestLabel },
    { "right of the destination label", 8, 0, 17, 35, kNone },
    { "above the destination label", 0, 0, 17, 34, kNone },
    { "below the destination label", 0, 0, 18, 35, kNone },
    { "middle of the list", 10, 0, 8, 0, kNone },
};

static const char kPasted[] = "C:\\qbmenus\\pasted.txt";

class ClickRegions : public MainWindowTest {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        SetWindowPos(app.mainWindow, HWND_TOP, kShownX, kShownY, 0, 0, SWP_NOSIZE | SWP_SHOWWINDOW);
        SetForegroundWindow(app.mainWindow);
        Pump(50);
    }
    LPARAM At(const RegionCase& c)
    {
        int h = app.fontUnit;
        return MAKELPARAM(c.xh * h + c.x, c.yh * h + c.y);
    }
    std::string EditText(int combo)
    {
        char text[kPathSize] = "";
        GetWindowTextA(app.comboEdit[combo], text, sizeof text);
        return text;
    }
};

TEST_F(ClickRegions, LeftClickPastesIntoTheLabelsTarget)
{
    for (const RegionCase& c : kRegionCases) {
        SetClipboardText(kPasted);
        SetListEntries({});
        SetWindowTextA(app.destEdit, "");
        SetWindowTextA(app.filterEdit, "");
        app.activeCombo = 5;
        SendMessageA(app.mainWindow, WM_LBUTTONDOWN, 0, At(c));
        std::vector<std::string> entries = ListEntries();
        EXPECT_EQ(c.region == kListLabel ? 1u : 0u, entries.size()) << c.what;
        EXPECT_EQ(c.region == kDestLabel ? std::string(kPasted) : "", EditText(0)) << c.what;
        EXPECT_EQ(c.region == kFilterLabel ? std::string(kPasted) : "", EditText(1)) << c.what;
        int combo = c.region == kDestLabel ? 0 : c.region == kFilterLabel ? 1 : -1;
        EXPECT_EQ(combo, app.activeCombo) << c.what;
        EXPECT_EQ(0, app.clickRegionState) << c.what;
        HWND focus = c.region == kListLabel ? app.fileList : c.region == kNone ? nullptr
                   : app.comboEdit[combo];
        if (focus) {
            EXPECT_EQ(focus, GetFocus()) << c.what;
        }
    }
}

TEST_F(ClickRegions, CtrlOnTheListLabelPastesAtTheCaret)
{
    // The click's own key bits decide: with MK_CONTROL the line goes in at the
    // caret, without it at the end.
    struct { WPARAM keys; std::vector<std::string> expected; } cases[] = {
        { 0, { "C:\\a", "C:\\b", kPasted } },
        { MK_CONTROL, { kPasted, "C:\\a", "C:\\b" } },
    };
    for (const auto& c : cases) {
        SetClipboardText(kPasted);
        SetListEntries({ "C:\\a", "C:\\b" });
        SendMessageA(app.fileList, LB_SETCARETINDEX, 0, FALSE);
        SendMessageA(app.mainWindow, WM_LBUTTONDOWN, c.keys, MAKELPARAM(1, 1));
        EXPECT_EQ(c.keys ? 1 : 0, app.ctrlHeld) << "keys " << c.keys;
        EXPECT_EQ(c.expected, ListEntries()) << "keys " << c.keys;
    }
}

TEST_F(ClickRegions, RealClickOnTheListLabelReachesTheWindow)
{
    // The labels are statics without SS_NOTIFY: the click goes through to the main window.
    SetClipboardText(kPasted);
    SetListEntries({});
    POINT p = { 2 * app.fontUnit, app.fontUnit / 2 + 1 };
    ClientToScreen(app.mainWindow, &p);
    SendMouseClick(p.x, p.y, false);
    // Real input goes through the X server: on a loaded machine it can take
    // seconds to arrive.
    for (int waited = 0; waited < 15000 && ListEntries().empty(); waited += 20) Pump(20);
    Pump(50);
    EXPECT_EQ(std::vector<std::string>{ kPasted }, ListEntries());
}

// What a label popup showed, seen from a timer inside its menu loop, which
// then closes it.
struct PopupSeen {
    bool shown = false;
    int clickRegionState = 0;
    int activeCombo = 99;
    int popupContext = 99;
    std::vector<UINT> editItems;
    std::vector<UINT> comboItems;
    std::string copyText, pasteText;
    bool copyGrey = false, pasteGrey = false;
    std::string copyTextShift, pasteTextShift;
};
static PopupSeen popupSeen;
static HMENU popupExpected;
static int popupTicks;
static bool popupWithShift;

// Steps of the timer: the first tick inside the popup records what it shows
// (and with Shift presses it); once Shift is seen down, the next tick (after
// an idle moment of the menu loop) reads the texts again and closes the popup.
static int popupStep;

static void ClosePopup(UINT_PTR timer)
{
    KillTimer(nullptr, timer);
    EndMenu();
}

static void CALLBACK InspectPopup(HWND, UINT, UINT_PTR timer, DWORD)
{
    if (++popupTicks > 200) {
        if (popupWithShift) SendKey(VK_SHIFT, false);
        ClosePopup(timer);
        return;
    }
    if (!popupExpected) {
        // No popup is expected: a tick without one ends the watch.
        if (VisiblePopupMenu()) popupSeen.shown = true;
        ClosePopup(timer);
        return;
    }
    if (!VisiblePopupMenu(popupExpected)) return;
    // The history menu's texts are set at the loop's first idle moment.
    if (popupExpected == app.comboMenu && app.menuButtonState == -1) return;
    PopupSeen& s = popupSeen;
    switch (popupStep) {
    case 0:
        s.shown = true;
        s.clickRegionState = app.clickRegionState;
        s.activeCombo = app.activeCombo;
        s.popupContext = app.popupContext;
        s.editItems = IdsFrom(app.editMenu, 5);
        s.comboItems = IdsFrom(app.comboMenu, 0);
        s.copyText = MenuText(app.comboMenu, IDM_COMBO_COPY);
        s.pasteText = MenuText(app.comboMenu, IDM_COMBO_PASTE);
        s.copyGrey = ItemById(app.comboMenu, IDM_COMBO_COPY).grey;
        s.pasteGrey = ItemById(app.comboMenu, IDM_COMBO_PASTE).grey;
        if (!popupWithShift) break;
        SendKey(VK_SHIFT, true);
        popupStep = 1;
        return;
    case 1:
        // Shift seen down at an idle moment: the texts have been switched.
        if (app.menuButtonState == 1) popupStep = 2;
        return;
    default:
        s.copyTextShift = MenuText(app.comboMenu, IDM_COMBO_COPY);
        s.pasteTextShift = MenuText(app.comboMenu, IDM_COMBO_PASTE);
        SendKey(VK_SHIFT, false);
        break;
    }
    ClosePopup(timer);
}

// A right click on a label: through the window procedure (result -1), or
// straight to HandleClickRegion (its result).
static PopupSeen RightClickWithTimer(HMENU expected, LPARAM at, bool shift, int* result)
{
    popupSeen = PopupSeen();
    popupExpected = expected;
    popupTicks = 0;
    popupStep = 0;
    popupWithShift = shift;
    SetTimer(nullptr, 0, 60, InspectPopup);
    if (result) *result = HandleClickRegion(kClickRightButton, (uint32_t)at);
    else SendMessageA(app.mainWindow, WM_RBUTTONUP, 0, at);
    return popupSeen;
}

static std::vector<UINT> beeps;
static BOOL WINAPI RecordBeep(UINT kind)
{
    beeps.push_back(kind);
    return TRUE;
}

TEST_F(ClickRegions, RightClickOpensThePopupOfTheLabel)
{
    SetListEntries({ "C:\\qbmenus\\a" });
    SetWindowTextA(app.destEdit, "C:\\qbmenus\\out.lzh");
    SetWindowTextA(app.filterEdit, "*.txt");
    for (const RegionCase& c : kRegionCases) {
        app.popupContext = 7;
        if (c.region == kNone) {
            // Straight to HandleClickRegion: no popup, the click is not consumed.
            int result = -1;
            PopupSeen seen = RightClickWithTimer(nullptr, At(c), false, &result);
            EXPECT_EQ(0, result) << c.what;
            EXPECT_EQ(0, app.clickRegionState) << c.what;
            EXPECT_EQ(7, app.popupContext) << c.what;
            Pump(80);
            EXPECT_FALSE(popupSeen.shown) << c.what;
            continue;
        }
        bool list = c.region == kListLabel;
        PopupSeen seen = RightClickWithTimer(list ? app.editMenu : app.comboMenu, At(c), false, nullptr);
        ASSERT_TRUE(seen.shown) << c.what;
        EXPECT_EQ(2, seen.clickRegionState) << c.what;
        EXPECT_EQ(list ? -1 : c.region == kFilterLabel ? 1 : 0, seen.activeCombo) << c.what;
        EXPECT_EQ(0, seen.popupContext) << c.what;
        if (list) {
            std::vector<UINT> expected = { IDM_SAVELIST, IDM_OPENLIST, 0, IDM_CLEARLIST };
            EXPECT_EQ(Describe(expected), Describe(seen.editItems)) << c.what;
        } else {
            bool open = std::find(seen.comboItems.begin(), seen.comboItems.end(), (UINT)IDM_COMBO_OPEN)
                        != seen.comboItems.end();
            EXPECT_EQ(c.region == kDestLabel, open) << c.what << " " << Describe(seen.comboItems);
        }
        // After the popup: the open item is gone again, and the guard stays up
        // until the posted WM_APP arrives.
        EXPECT_EQ(7, GetMenuItemCount(app.comboMenu)) << c.what;
        EXPECT_EQ(2, app.clickRegionState) << c.what;
        Pump(20);
        EXPECT_EQ(0, app.clickRegionState) << c.what;
    }
}

TEST_F(ClickRegions, ShiftSwitchesTheHistoryTextsWhileThePopupIsOpen)
{
    struct { int entries; bool copyGrey; bool pasteGrey; } cases[] = {
        { 0, true, false },
        { 3, false, false },
        { kHistoryLimit, false, true },
    };
    for (const auto& c : cases) {
        for (int i = 0; i < 300 && (GetAsyncKeyState(VK_SHIFT) & 0x8000); ++i) Sleep(10);
        SendMessageA(app.destCombo, CB_RESETCONTENT, 0, 0);
        for (int i = 0; i < c.entries; ++i)
            SendMessageA(app.destCombo, CB_ADDSTRING, 0, (LPARAM)("C:\\h" + std::to_string(i)).c_str());
        int handled = 0;
        RegionCase dest = { "", 1, 0, 17, 40, kDestLabel };
        PopupSeen seen = RightClickWithTimer(app.comboMenu, At(dest), true, &handled);
        ASSERT_TRUE(seen.shown);
        std::string row = std::to_string(c.entries) + " entries";
        EXPECT_EQ(Utf8("&Cbリスト全てコピー"), Utf8(seen.copyText)) << row;
        EXPECT_EQ(Utf8("Cbリストに貼付(&V)"), Utf8(seen.pasteText)) << row;
        EXPECT_EQ(c.copyGrey, seen.copyGrey) << row;
        EXPECT_EQ(c.pasteGrey, seen.pasteGrey) << row;
        EXPECT_EQ(Utf8("Cbリストを保存(&A)"), Utf8(seen.copyTextShift)) << row;
        EXPECT_EQ(Utf8("Cbリスト読込み(&O)"), Utf8(seen.pasteTextShift)) << row;
        for (int i = 0; i < 300 && (GetAsyncKeyState(VK_SHIFT) & 0x8000); ++i) Sleep(10);
        Pump(20);
    }
}

TEST_F(ClickRegions, ClickWhileThePopupClosesIsSwallowedAndExitOnlyBeeps)
{
    dispatchCalls.messageBeep = RecordBeep;
    beeps.clear();
    SetClipboardText(kPasted);
    SetWindowTextA(app.destEdit, "");
    int handled = 0;
    RegionCase dest = { "", 1, 0, 17, 40, kDestLabel };
    RightClickWithTimer(app.comboMenu, At(dest), false, &handled);
    EXPECT_EQ(1, handled);
    EXPECT_EQ(2, app.clickRegionState);

    // The exit command and the close box are refused with a beep.
    SendMessageA(app.mainWindow, WM_COMMAND, IDM_EXIT, 0);
    SendMessageA(app.mainWindow, WM_CLOSE, 0, 0);
    EXPECT_TRUE(IsWindow(app.mainWindow));
    EXPECT_EQ((std::vector<UINT>{ MB_ICONHAND, MB_ICONHAND }), beeps);

    // One click is swallowed (no paste), and the count goes down.
    EXPECT_EQ(0, HandleClickRegion(0, (uint32_t)At(dest)));
    EXPECT_EQ(1, app.clickRegionState);
    EXPECT_EQ("", EditText(0));
    Pump(20);
    EXPECT_EQ(0, app.clickRegionState);
    SendMessageA(app.mainWindow, WM_LBUTTONDOWN, 0, At(dest));
    EXPECT_EQ(std::string(kPasted), EditText(0));
    dispatchCalls = kRealDispatchCalls;
}

// ---- Right button in ordinary menus ---------------------------------------------

class RightButtonInMenus : public MainWindowTest {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        SetWindowPos(app.mainWindow, HWND_TOP, kShownX, kShownY, 0, 0, SWP_NOSIZE | SWP_SHOWWINDOW);
        SetForegroundWindow(app.mainWindow);
        Pump(100);
    }
    // Opens menu bar popup `barPosition` with the mouse and releases the right
    // button over item `position` of it, inside the program's own message loop.
    MenuScript Run(int barPosition, HMENU menu, int position)
    {
        MenuScript script;
        RECT caption;
        EXPECT_TRUE(GetMenuItemRect(app.mainWindow, app.menuBar, barPosition, &caption));
        script.barItem = { (caption.left + caption.right) / 2, (caption.top + caption.bottom) / 2 };
        script.menu = menu;
        script.position = position;
        script.mainThread = GetCurrentThreadId();
        HANDLE thread = CreateThread(nullptr, 0, RunMenuScript, &script, 0, nullptr);
        RunMessageLoop();
        WaitForSingleObject(thread, 5000);
        CloseHandle(thread);
        EXPECT_TRUE(script.menuOpened) << "menu " << barPosition << " did not open";
        EXPECT_TRUE(script.itemFound) << "item " << position;
        return script;
    }
};

TEST_F(RightButtonInMenus, ReleaseOverAnEnabledItemRunsItOnce)
{
    // Settings menu, position 11: "リスト チップ (&P)".
    ASSERT_EQ((UINT)(IDM_OPTION_FIRST + ListTips), GetMenuItemID(app.settingsMenu, 11));
    app.settings.options[ListTips] = 0;
    app.rightClickLevel = 2;   // every command halves it: one command leaves 1
    MenuScript s = Run(2, app.settingsMenu, 11);
    EXPECT_TRUE(s.closedByRelease);
    EXPECT_EQ(1, app.settings.options[ListTips]);
    EXPECT_EQ(1, app.rightClickLevel);
}

struct NoChoiceCase {
    const char* what;
    int barPosition;
    HMENU* menu;
    int position;
};
static const NoChoiceCase kNoChoiceCases[] = {
    { "greyed item (inverting an empty list)", 1, &app.editMenu, 0 },
    { "separator of the settings menu", 2, &app.settingsMenu, 4 },
    { "caption of the work-list submenu", 0, &app.fileMenu, 1 },
};

TEST_F(RightButtonInMenus, ReleaseOverGreyedItemSeparatorOrSubmenuDoesNothing)
{
    for (const NoChoiceCase& c : kNoChoiceCases) {
        int32_t options[kOptionCount];
        memcpy(options, app.settings.options, sizeof options);
        app.rightClickLevel = 2;
        MenuScript s = Run(c.barPosition, *c.menu, c.position);
        EXPECT_FALSE(s.closedByRelease) << c.what;
        EXPECT_EQ(2, app.rightClickLevel) << c.what << ": a command ran";
        EXPECT_EQ(0, memcmp(options, app.settings.options, sizeof options)) << c.what;
        EXPECT_TRUE(IsWindow(app.mainWindow)) << c.what;
        Pump(50);
    }
}
