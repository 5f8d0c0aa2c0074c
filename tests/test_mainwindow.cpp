// The main window: every control where its formula puts it, and the radios
// enabled by the libraries that were found.
#include "tests/support/testsupport.h"
#include "ui/mainwindow.h"
#include "ui/resource.h"
#include <string.h>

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

TEST_F(MainWindowLayout, TheWorkAreaIsKnownFromTheStartBeforeAnyMove)
{
    // The window has only been created at (0,0), as on a first start.
    HMONITOR monitor = MonitorFromWindow(app.mainWindow, MONITOR_DEFAULTTONEAREST);
    MONITORINFO info;
    info.cbSize = sizeof info;
    ASSERT_TRUE(GetMonitorInfoA(monitor, &info));
    EXPECT_EQ(info.rcWork.bottom, app.workAreaBottom);
    EXPECT_EQ(info.rcWork.bottom - info.rcWork.top, app.workAreaHeight);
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

// ---- The application manifests ---------------------------------------------------

// The manifest is linked into this test as into Quorbel.exe: the process is
// served by the common controls 6, the side-by-side assembly (Wine's copy of
// it reports the same DllGetVersion as the plain one, so its place is checked).
TEST(Manifest, CommonControlsSixServeTheProcess)
{
    HMODULE controls = GetModuleHandleA("comctl32.dll");
    ASSERT_TRUE(controls != nullptr);
    char path[MAX_PATH] = "";
    GetModuleFileNameA(controls, path, MAX_PATH);
    CharLowerA(path);
    EXPECT_NE(nullptr, strstr(path, "\\winsxs\\")) << path;
    EXPECT_NE(nullptr, strstr(path, "common-controls")) << path;
}

// Quorbel.exe and the self-extracting stub carry their manifests (resource 1
// of type 24) with the common controls 6, the supported systems and DPI
// awareness (both lay their windows out for the screen's DPI).
TEST(Manifest, ProgramAndStubCarryTheirManifests)
{
    struct Row {
        std::string program;
        bool dpiAware;
    };
    const Row rows[] = {
        { TestProgramFolder() + "..\\bin\\Quorbel.exe", true },
        { TestProgramFolder() + "..\\archivers\\sfx\\sfxstub.exe", true },
    };
    for (const Row& r : rows) {
        if (!Exists(r.program)) {
            ADD_FAILURE() << r.program << " is not built";
            continue;
        }
        HMODULE module = LoadLibraryExA(r.program.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
        ASSERT_TRUE(module != nullptr) << r.program;
        HRSRC found = FindResourceA(module, MAKEINTRESOURCEA(1), MAKEINTRESOURCEA(24));
        ASSERT_TRUE(found != nullptr) << r.program;
        const char* bytes = (const char*)LockResource(LoadResource(module, found));
        std::string manifest(bytes ? bytes : "", bytes ? SizeofResource(module, found) : 0);
        FreeLibrary(module);
        for (const char* part : { "level=\"asInvoker\"", "name=\"Microsoft.Windows.Common-Controls\" version=\"6.0.0.0\"",
                                  "{e2011457-1546-43c5-a5fe-008deee3d3f0}", "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}" })
            EXPECT_NE(std::string::npos, manifest.find(part)) << r.program << ": " << part;
        EXPECT_EQ(r.dpiAware, manifest.find(">true</dpiAware>") != std::string::npos) << r.program;
    }
}
