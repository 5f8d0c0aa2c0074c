// Menus: what PrepareMenu greys, checks and adds; the label click regions and
// their popups; choosing a menu item with the right mouse button.
#include "tests/support/testsupport.h"
#include "app/startup.h"
#include "ui/dispatch.h"
#include "ui/resource.h"
#include <string.h>

namespace {

// ---- Real mouse input in an open menu ---------------------------------------

HWND VisiblePopupMenu()
{
    HWND popup = nullptr;
    while ((popup = FindWindowExA(nullptr, popup, "#32768", nullptr)))
        if (IsWindowVisible(popup)) return popup;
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

DWORD WINAPI RunMenuScript(void* data)
{
    MenuScript* s = (MenuScript*)data;
    MoveMouse(s->barItem.x, s->barItem.y);
    Sleep(50);
    MouseButton(MOUSEEVENTF_LEFTDOWN);
    MouseButton(MOUSEEVENTF_LEFTUP);
    s->menuOpened = WaitFor([] { return VisiblePopupMenu() != nullptr; }, 2000);
    if (s->menuOpened) {
        Sleep(100);
        RECT item;
        s->itemFound = GetMenuItemRect(nullptr, s->menu, s->position, &item) != 0;
        if (s->itemFound) {
            MoveMouse((item.left + item.right) / 2, (item.top + item.bottom) / 2);
            Sleep(150);
            MouseButton(MOUSEEVENTF_RIGHTDOWN);
            Sleep(150);
            MouseButton(MOUSEEVENTF_RIGHTUP);
        }
        s->closedByRelease = WaitFor([] { return VisiblePopupMenu() == nullptr; }, 500);
        // A menu that is still open is closed here, so that the loop ends.
        for (int i = 0; i < 10 && VisiblePopupMenu(); ++i) {
            PostMessageA(app.mainWindow, WM_CANCELMODE, 0, 0);
            Sleep(100);
        }
    }
    Sleep(300);
    PostThreadMessageA(s->mainThread, WM_QUIT, 0, 0);
    return 0;
}

}  // namespace

class RightButtonInMenus : public MainWindowTest {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        SetWindowPos(app.mainWindow, HWND_TOP, 60, 60, 0, 0, SWP_NOSIZE | SWP_SHOWWINDOW);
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
