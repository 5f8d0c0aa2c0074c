// The main window: every control where its formula puts it, and the radios
// enabled by the libraries that were found.
#include "tests/support/testsupport.h"
#include "ui/mainwindow.h"
#include "ui/resource.h"

class MainWindowLayout : public MainWindowTest {};

TEST_F(MainWindowLayout, EveryControlStandsAtItsFormula)
{
    int h = app.fontUnit;
    ASSERT_GT(h, 0);
    RECT client;
    GetClientRect(app.mainWindow, &client);
    EXPECT_EQ(31 * h + 25, client.right);
    EXPECT_EQ(19 * h + 53, client.bottom);

    ControlLayout rows[20];
    int n = ComputeLayout(h, rows, 20);
    ASSERT_EQ(16, n);
    for (int i = 0; i < n; ++i) {
        const ControlLayout& row = rows[i];
        HWND control = GetDlgItem(app.mainWindow, row.id);
        ASSERT_TRUE(control != nullptr) << "id " << row.id;
        RECT r;
        GetWindowRect(control, &r);
        MapWindowPoints(nullptr, app.mainWindow, (POINT*)&r, 2);
        bool combo = row.id == IDC_DESTCOMBO || row.id == IDC_FILTERCOMBO;
        EXPECT_EQ(row.x, r.left) << "id " << row.id;
        EXPECT_EQ(row.y, r.top) << "id " << row.id;
        EXPECT_EQ(row.width, r.right - r.left) << "id " << row.id;
        // A drop-down combo's closed height is its edit's; the formula gives the dropped height.
        if (!combo) {
            EXPECT_EQ(row.height, r.bottom - r.top) << "id " << row.id;
        }
    }
}

TEST_F(MainWindowLayout, WorkedExampleForFourteenPixels)
{
    ControlLayout rows[20];
    ComputeLayout(14, rows, 20);
    for (const ControlLayout& row : rows) {
        if (row.id == IDC_FILELIST) {
            EXPECT_EQ(5, row.x); EXPECT_EQ(16, row.y); EXPECT_EQ(359, row.width); EXPECT_EQ(248, row.height);
        } else if (row.id == IDC_EXECUTE) {
            EXPECT_EQ(369, row.x); EXPECT_EQ(232, row.y); EXPECT_EQ(84, row.width); EXPECT_EQ(28, row.height);
        } else if (row.id == IDC_DESTCOMBO) {
            EXPECT_EQ(287, row.y); EXPECT_EQ(449, row.width);
        } else if (row.id == IDM_CLEARLIST) {
            EXPECT_EQ(276, row.x); EXPECT_EQ(264, row.y); EXPECT_EQ(86, row.width); EXPECT_EQ(20, row.height);
        }
    }
}

TEST_F(MainWindowLayout, HandlesAndSubclassing)
{
    EXPECT_TRUE(app.destEdit && app.filterEdit);
    EXPECT_TRUE(app.fileListProc != nullptr);
    EXPECT_TRUE(app.comboEditProc != nullptr);
    EXPECT_TRUE(app.tooltip != nullptr);
    EXPECT_TRUE(app.workListMenu && app.comboMenu && app.settingsMenu);
    EXPECT_EQ(34048u, GetMenuItemID(app.workListMenu, 0));
    EXPECT_EQ((UINT)IDM_COMBO_ADD, GetMenuItemID(app.comboMenu, 0));
    EXPECT_STREQ("  Quorbel", app.title);
}

struct RadioCase { unsigned mask; bool enabled[3]; };
static const RadioCase kRadioCases[] = {
    { 6, { false, true, true } },
    { 1, { true, false, false } },
    { 7, { true, true, true } },
};

TEST(MainWindowRadios, EnabledByLibrariesFound)
{
    for (const RadioCase& c : kRadioCases) {
        CreateTestMainWindow(c.mask);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(c.enabled[i], IsWindowEnabled(app.formatRadio[i]) != 0) << "mask " << c.mask << " radio " << i;
        app.stateSaveSuppressed = 1;
        DestroyWindow(app.mainWindow);
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {}
    }
}

TEST(FontUnit, FromTheFontHeight)
{
    struct { LONG height; int iconTitle; int unit; } cases[] = {
        { -12, 1, 14 }, { -11, 0, 11 }, { 16, 1, 16 }, { 16, 0, 16 }, { -12, 0, 12 },
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.unit, FontUnitFromHeight(c.height, c.iconTitle)) << c.height << " " << c.iconTitle;
}

TEST_F(MainWindowLayout, KeepOnMonitorPushesBackAWindowThatLeftTheScreen)
{
    RECT work;
    SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
    RECT r;
    GetWindowRect(app.mainWindow, &r);
    int width = r.right - r.left, height = r.bottom - r.top;
    // Bottom-right corner beyond the work area: pushed back to within frameInsetX.
    SetWindowPos(app.mainWindow, nullptr, work.right - width / 2, work.bottom - height / 2, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    KeepOnMonitor(app.mainWindow);
    GetWindowRect(app.mainWindow, &r);
    EXPECT_EQ(work.right + app.frameInsetX, r.right);
    EXPECT_EQ(work.bottom + app.frameInsetX, r.bottom);
    EXPECT_EQ(work.bottom, app.workAreaBottom);
    EXPECT_EQ(work.bottom - work.top, app.workAreaHeight);
    // Both corners on the screen: never moved.
    SetWindowPos(app.mainWindow, nullptr, work.left + 10, work.top + 10, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    KeepOnMonitor(app.mainWindow);
    GetWindowRect(app.mainWindow, &r);
    EXPECT_EQ(work.left + 10, r.left);
    EXPECT_EQ(work.top + 10, r.top);
}
