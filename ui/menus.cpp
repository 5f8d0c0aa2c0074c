// The menus before they open, the right-button choice in open menus, and the
// clicks on the three labels of the main window.
#include "ui/dispatch.h"
#include "app/appstate.h"
#include "lists/transfer.h"
#include "ui/resource.h"
#include "job/shellverbs.h"
#include "workfile/worklist.h"

// Texts of the items that PrepareMenu adds and of the history menu's two
// changing items (Shift up, Shift down).
static const char kSaveListText[] = "リストを保存(&A)";
static const char kOpenListText[] = "リストを開く (&O)";
static const char kRemoveOneText[] = "  此を除く (&F)";
static const char kClearListText[] = "全リストクリアー";
static const char kPopupCancelText[] = "  キャンセル (&X)";
static const char kOpenDestText[] = "送り先を開く(&F)";
static const char* const kComboCopyTexts[2] = { "&Cbリスト全てコピー", "Cbリストを保存(&A)" };
static const char* const kComboPasteTexts[2] = { "Cbリストに貼付(&V)", "Cbリスト読込み(&O)" };

// The edit menu keeps its five items of the resource; the rest is added on each opening.
static const int kEditMenuFixedItems = 5;
// The history menu's "送り先を開く(&F)" stands just above its separator.
static const int kOpenDestPosition = 5;
// Item flags of WM_MENUSELECT for which an item cannot be chosen.
static const UINT kNotChoosable = MF_POPUP | MF_GRAYED | MF_DISABLED | MF_SEPARATOR;

static void Grey(HMENU menu, UINT id, bool grey)
{
    EnableMenuItem(menu, id, MF_BYCOMMAND | (grey ? MF_GRAYED : MF_ENABLED));
}

static void Check(HMENU menu, UINT id, bool check)
{
    CheckMenuItem(menu, id, MF_BYCOMMAND | (check ? MF_CHECKED : MF_UNCHECKED));
}

static void PrepareFileMenu()
{
    HMENU menu = app.fileMenu;
    app.activeCombo = -1;
    Check(menu, IDM_EXIT, app.stateSaveSuppressed == 0);
    CheckMenuItem(menu, 1, MF_BYPOSITION | (app.saveInPlaceBlocked == 8 ? MF_CHECKED : MF_UNCHECKED));
    Grey(menu, IDM_SAVEWORK, app.saveInPlaceBlocked == 8);
}

// The edit menu from the menu bar (popupContext 0), on a list entry (n + 1)
// or outside the entries (-1): greys by the list, then the items of the context.
static void PrepareEditMenu()
{
    HMENU menu = app.editMenu;
    app.activeCombo = -1;
    while (GetMenuItemCount(menu) > kEditMenuFixedItems)
        if (!RemoveMenu(menu, kEditMenuFixedItems, MF_BYPOSITION)) break;
    int count = app.listCount;
    Grey(menu, IDM_INVERT, count == 0);
    Grey(menu, IDM_COPY, count == 0);
    Grey(menu, IDM_SORT, count <= 1);
    Grey(menu, IDM_REMOVESEL, SendMessageA(app.fileList, LB_GETSELCOUNT, 0, 0) == 0);
    Grey(menu, IDM_PASTE, !IsClipboardFormatAvailable(CF_TEXT));
    if (app.popupContext == 0) {
        if (count != 0) AppendMenuA(menu, MF_STRING, IDM_SAVELIST, kSaveListText);
        AppendMenuA(menu, MF_STRING, IDM_OPENLIST, kOpenListText);
    } else if (app.popupContext > 0) {
        AppendMenuA(menu, MF_STRING, IDM_REMOVEONE, kRemoveOneText);
    }
    AppendMenuA(menu, MF_SEPARATOR, 0, nullptr);
    if (app.popupContext != 0)
        AppendMenuA(menu, MF_STRING, IDM_POPUPCANCEL, kPopupCancelText);
    else
        AppendMenuA(menu, MF_STRING | (count <= 0 ? MF_GRAYED : 0), IDM_CLEARLIST, kClearListText);
}

// The settings menu shows the options; AlwaysOnTop is first read back from
// the window, which another program may have changed.
static void PrepareSettingsMenu()
{
    app.activeCombo = -1;
    int32_t* options = app.settings.options;
    options[AlwaysOnTop] = (GetWindowLongA(app.mainWindow, GWL_EXSTYLE) & WS_EX_TOPMOST) ? 1 : 0;
    for (int i = 0; i < kOptionCount; ++i) Check(app.settingsMenu, IDM_OPTION_FIRST + i, options[i] == 1);
    // The registry, not the state file, says whether the verbs are there.
    Check(app.settingsMenu, IDM_SHELLVERBS, ShellVerbsRegistered() != 0);
    Check(app.settingsMenu, IDM_ADDPASSWORD, app.addPassword == 1);
}

// The history menu for the combo in activeCombo; the active edit's text stays
// in comboMenuText for the sort and for "送り先を開く(&F)", which run after the
// menu has closed.
static void PrepareComboMenu()
{
    HMENU menu = app.comboMenu;
    // A copy left over from an opening that did not remove it would stand twice.
    RemoveMenu(menu, IDM_COMBO_OPEN, MF_BYCOMMAND);
    app.menuButtonState = -1;
    if (app.activeCombo != 0 && app.activeCombo != 1) {
        // Reached from the menu bar with no combo chosen: nothing to act on.
        for (UINT id = IDM_COMBO_ADD; id <= IDM_COMBO_CLEAR; ++id) Grey(menu, id, true);
        return;
    }
    int length = (int)SendMessageW(app.comboEdit[app.activeCombo], WM_GETTEXT, kPathSize,
                                   (LPARAM)app.comboMenuText);
    if (length <= 0) app.comboMenuText[0] = 0;
    bool empty = length <= 0;
    if (app.activeCombo == 0 && !empty)
        InsertMenuA(menu, kOpenDestPosition, MF_BYPOSITION | MF_STRING, IDM_COMBO_OPEN, kOpenDestText);
    int entries = (int)SendMessageA(app.combo[app.activeCombo], CB_GETCOUNT, 0, 0);
    Grey(menu, IDM_COMBO_ADD, empty);
    Grey(menu, IDM_COMBO_DELETE, empty);
    Grey(menu, IDM_COMBO_SORT, entries < 2);
    Grey(menu, IDM_COMBO_CLEAR, entries <= 0);
}

/****************************************************************************
 * PrepareMenu: runs for every WM_INITMENUPOPUP.
 */
void PrepareMenu(HMENU menu)
{
    if (!menu) return;
    if (menu == app.fileMenu) PrepareFileMenu();
    else if (menu == app.editMenu) PrepareEditMenu();
    else if (menu == app.settingsMenu) PrepareSettingsMenu();
    else if (menu == app.comboMenu) PrepareComboMenu();
    else if (menu == app.workListMenu) FillWorkListMenu();
}

void BeginMenuLoop()
{
    // A button state or a selection left from an earlier menu must not choose
    // an item of this one.
    app.menuButtonState = 0;
    app.menuSelection = 0;
}

void TrackMenuSelection(WPARAM wParam)
{
    if (app.clickRegionState) return;
    app.menuSelection = (HIWORD(wParam) & kNotChoosable) ? 0 : LOWORD(wParam);
}

// During a label popup of the history menu: Shift turns copy and paste into
// save and load; the texts change whenever the Shift state does.
static void UpdateComboMenuTexts()
{
    if (app.activeCombo != 0 && app.activeCombo != 1) return;
    int shift = (GetAsyncKeyState(VK_SHIFT) & 0x8000) ? 1 : 0;
    if (shift == app.menuButtonState) return;
    app.menuButtonState = shift;
    int entries = (int)SendMessageA(app.combo[app.activeCombo], CB_GETCOUNT, 0, 0);
    ModifyMenuA(app.comboMenu, IDM_COMBO_COPY, MF_BYCOMMAND | MF_STRING | (entries <= 0 ? MF_GRAYED : 0),
                IDM_COMBO_COPY, kComboCopyTexts[shift]);
    ModifyMenuA(app.comboMenu, IDM_COMBO_PASTE,
                MF_BYCOMMAND | MF_STRING | (entries >= kHistoryLimit ? MF_GRAYED : 0),
                IDM_COMBO_PASTE, kComboPasteTexts[shift]);
}

/****************************************************************************
 * MenuIdle: in an ordinary menu, releasing the right button over an item that
 * can be chosen closes the menu (an Alt key stroke) and runs the item through
 * WM_APP + 4, which the message loop delivers after the menu has closed.
 */
void MenuIdle(HWND window)
{
    if (app.clickRegionState) {
        UpdateComboMenuTexts();
        return;
    }
    int right = (GetAsyncKeyState(VK_RBUTTON) & 0x8000) ? 2 : 0;
    if (right == 0 && app.menuButtonState == 2 && app.menuSelection) {
        PostMessageA(window, WM_KEYDOWN, VK_MENU, 0);
        PostMessageA(window, WM_KEYUP, VK_MENU, 0);
        PostMessageA(nullptr, WM_APP + 4, app.menuSelection, 0);
    }
    app.menuButtonState = right;
}

/****************************************************************************
 * HandleClickRegion: the list label pastes into the list or opens the edit
 * menu; the wildcard and destination labels paste into their combo or open
 * the history menu. While a popup is being closed one further click is
 * swallowed.
 */
int HandleClickRegion(uint32_t keys, uint32_t position)
{
    if (app.clickRegionState > 0) {
        --app.clickRegionState;
        return 0;
    }
    const unsigned h = (unsigned)app.fontUnit;
    const unsigned x = position & 0xFFFF, y = position >> 16;
    const bool right = (keys & kClickRightButton) != 0;
    app.activeCombo = -1;
    app.clickRegionState = 2;

    HMENU popup;
    if (y < h + 2 && x < 9 * h) {
        // The list label.
        app.ctrlHeld = (keys & MK_CONTROL) ? 1 : 0;
        SetFocus(app.fileList);
        if (!right) {
            PasteEntries(nullptr);
            app.clickRegionState = 0;
            return 0;
        }
        popup = app.editMenu;
    } else {
        int combo;
        if (y < h + 2 && x < 25 * h + 23) combo = -1;
        else if (y < h + 2) combo = 1;                       // the wildcard label
        else if (y < 17 * h + 35 || y >= 18 * h + 35 || x >= 8 * h) combo = -1;
        else combo = 0;                                      // the destination label
        if (combo < 0) {
            app.clickRegionState = 0;
            return 0;
        }
        app.activeCombo = combo;
        SetFocus(app.combo[combo]);
        if (!right) {
            SendMessageA(app.comboEdit[combo], WM_PASTE, 0, 0);
            app.clickRegionState = 0;
            return 0;
        }
        popup = app.comboMenu;
    }

    app.popupContext = 0;
    POINT cursor = {};
    GetCursorPos(&cursor);
    TrackPopupMenu(popup, TPM_RIGHTBUTTON, cursor.x - (int)h, cursor.y, 0, app.mainWindow, nullptr);
    if (app.activeCombo == 0) RemoveMenu(app.comboMenu, IDM_COMBO_OPEN, MF_BYCOMMAND);
    // clickRegionState stays 2 until this arrives, so the click that closed the popup is swallowed.
    PostMessageA(app.mainWindow, WM_APP, 0, 0);
    return 1;
}
