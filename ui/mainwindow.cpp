// The main window: its class, the font unit, every child control and the tooltip.
#include "ui/mainwindow.h"
#include "ui/dispatch.h"
#include "ui/resource.h"
#include "app/appstate.h"
#include "lists/filelist.h"
#include "lists/historycombo.h"

// Builds the main window and the controls inside it, and moves windows about on the screen.
// CreateMainWindow chooses a font, turns its height into the layout unit h, sizes the frame from h
// and creates the controls from the table that ComputeLayout fills. Handles, saved window
// procedures and menu handles go into the shared app state, where the menu and click code looks
// them up. The order matters: subclassing, fonts and the tooltip need the control handles stored
// first. KeepOnMonitor and SetChildFont serve the password dialog as well.
const char kMainClassName[] = "R.T.ProgQuorbel";

// Texts of the action button, indexed by modeFlags / 8.
const char* const kActionTexts[3] = { "圧 縮", "解 凍", "SFX圧縮" };

// No sizing border or maximize box, so the fixed layout always fits. AdjustWindowRectEx and
// CreateWindowExA must get the same two style values, or the client area comes out at the wrong
// size.
static const DWORD kMainStyle = WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
static const DWORD kMainExStyle = WS_EX_OVERLAPPEDWINDOW;
static const DWORD kButtonFace = BS_CENTER | BS_VCENTER;
// For a drop-down combo the height in the layout table includes the opened list, hence 17 * h + 6
// for a one-line field.
static const DWORD kComboStyle = WS_VSCROLL | CBS_DROPDOWN | CBS_AUTOHSCROLL | CBS_HASSTRINGS | CBS_DISABLENOSCROLL;
static const DWORD kListStyle = WS_CLIPSIBLINGS | WS_VSCROLL | WS_HSCROLL | LBS_MULTIPLESEL | LBS_HASSTRINGS
                              | LBS_NOINTEGRALHEIGHT | LBS_WANTKEYBOARDINPUT | LBS_NOTIFY;

// Every position is a multiple of h plus fixed pixels: with h = 14 the wildcard label starts at x
// = 25 * 14 + 23 = 373. HandleClickRegion repeats the bounds of the three labels as its own
// numbers, so moving a label means changing both places. Rows beyond capacity are dropped without
// notice.
int ComputeLayout(int h, ControlLayout* rows, int capacity)
{
    const ControlLayout table[] = {
        { IDC_LISTLABEL, "STATIC", "", 0, 0, h, 1, 9 * h, h },
        { IDC_FILTERLABEL, "STATIC", "選択拡張子", 0, 0, 25 * h + 23, 1, 6 * h, h },
        { IDC_FILTERCOMBO, "COMBOBOX", "", kComboStyle, 0, 25 * h + 19, h + 2, 6 * h + 1, 17 * h + 6 },
        { IDC_SELECTFILES, "BUTTON", "ファイル選択", kButtonFace, WS_EX_STATICEDGE, 25 * h + 19, 2 * h + 14, 6 * h, 2 * h },
        { IDC_COUNTLABEL, "STATIC", "", SS_CENTER, WS_EX_CLIENTEDGE, 25 * h + 19, 4 * h + 20, 6 * h, h + 5 },
        { IDC_ACTIONGROUP, "BUTTON", "アクション", BS_GROUPBOX, 0, 25 * h + 19, 6 * h + 14, 6 * h, 8 * h + 16 },
        { IDC_ACTION, "BUTTON", kActionTexts[0], kButtonFace, 0, 25 * h + 29, 8 * h + 5, 6 * h - 20, h + 6 },
        // The three format radios: bit 1, 2, 4 of archiverMask, index bit / 2.
        { IDC_FORMAT_FIRST + 0, "BUTTON", "LZH", BS_AUTORADIOBUTTON, 0, 25 * h + 29, 10 * h + 4, 6 * h - 20, h + 4 },
        { IDC_FORMAT_FIRST + 1, "BUTTON", "ZIP", BS_AUTORADIOBUTTON, 0, 25 * h + 29, 12 * h + 4, 6 * h - 20, h + 4 },
        { IDC_FORMAT_FIRST + 2, "BUTTON", "7ｚ", BS_AUTORADIOBUTTON, 0, 25 * h + 29, 14 * h + 4, 6 * h - 20, h + 4 },
        { IDC_EXECUTE, "BUTTON", "実  行", kButtonFace, WS_EX_STATICEDGE, 25 * h + 19, 15 * h + 22, 6 * h, 2 * h },
        { IDC_DESTBUTTON, "BUTTON", "出力先選択", kButtonFace, WS_EX_STATICEDGE, 25 * h + 19, 17 * h + 26, 6 * h, h + 12 },
        { IDM_CLEARLIST, "BUTTON", "リストの消去", kButtonFace, WS_EX_STATICEDGE, 19 * h + 10, 17 * h + 26, 6 * h + 2, h + 6 },
        { IDC_DESTLABEL, "STATIC", "", 0, 0, h, 17 * h + 34, 8 * h, h },
        { IDC_DESTCOMBO, "COMBOBOX", "", kComboStyle, 0, 5, 18 * h + 35, 31 * h + 15, 17 * h + 6 },
        { IDC_FILELIST, "LISTBOX", "", kListStyle, WS_EX_CLIENTEDGE | WS_EX_ACCEPTFILES, 5, h + 2, 25 * h + 9, 16 * h + 24 },
    };
    int n = (int)(sizeof table / sizeof table[0]);
    if (n > capacity) n = capacity;
    for (int i = 0; i < n; ++i) rows[i] = table[i];
    return n;
}

// The window handle field that each control id is stored in.
static HWND* HandleSlot(int id)
{
    // The group box has no field of its own and falls to the default, so the caller has to accept
    // nullptr.
    switch (id) {
    case IDC_LISTLABEL: return &app.listLabel;
    case IDC_FILTERLABEL: return &app.filterLabel;
    case IDC_FILTERCOMBO: return &app.filterCombo;
    case IDC_SELECTFILES: return &app.selectFilesButton;
    case IDC_COUNTLABEL: return &app.countLabel;
    case IDC_ACTION: return &app.actionButton;
    case IDC_FORMAT_FIRST + 0: return &app.formatRadio[0];
    case IDC_FORMAT_FIRST + 1: return &app.formatRadio[1];
    case IDC_FORMAT_FIRST + 2: return &app.formatRadio[2];
    case IDC_EXECUTE: return &app.executeButton;
    case IDC_DESTBUTTON: return &app.destButton;
    case IDM_CLEARLIST: return &app.clearListButton;
    case IDC_DESTLABEL: return &app.destLabel;
    case IDC_DESTCOMBO: return &app.destCombo;
    case IDC_FILELIST: return &app.fileList;
    default: return nullptr;
    }
}

// A height of -12 gives 14 for the icon-title font and 12 for the stock font. Zero or a positive
// height comes back unchanged, and zero makes CreateMainWindow give up.
int FontUnitFromHeight(LONG lfHeight, int iconTitleFont)
{
    if (lfHeight >= 0) return lfHeight;
    return iconTitleFont ? 2 - lfHeight : -lfHeight;
}

// Picks the UI font and returns the layout unit h, or 0 when there is no font.
static int ChooseFont()
{
    LOGFONTA font;
    if (SystemParametersInfoA(SPI_GETICONTITLELOGFONT, sizeof font, &font, 0)) {
        HFONT created = CreateFontIndirectA(&font);
        if (created) {
            app.uiFont = created;
            // Tells a font created here, which has to be deleted, from the stock font below, which
            // does not.
            app.uiFontCreated = 1;
            return FontUnitFromHeight(font.lfHeight, 1);
        }
    }
    app.uiFont = (HFONT)GetStockObject(DEFAULT_GUI_FONT);
    if (!app.uiFont || !GetObjectA(app.uiFont, sizeof font, &font)) return 0;
    return FontUnitFromHeight(font.lfHeight, 0);
}

int CreateMainWindow()
{
    app.appIcon = LoadIconA(app.hInstance, MAKEINTRESOURCEA(IDI_APPICON));
    WNDCLASSA windowClass = {};
    windowClass.style = CS_HREDRAW | CS_VREDRAW;
    windowClass.lpfnWndProc = MainWindowProc;
    windowClass.hInstance = app.hInstance;
    windowClass.hIcon = app.appIcon;
    windowClass.hbrBackground = (HBRUSH)(COLOR_BTNFACE + 1);
    // The menu comes from the class, so the window is created with a null menu and GetMenu still
    // finds it below.
    windowClass.lpszMenuName = MAKEINTRESOURCEA(IDR_MAINMENU);
    windowClass.lpszClassName = kMainClassName;
    RegisterClassA(&windowClass);

    int h = ChooseFont();
    if (h <= 0) return 0;

    // The client area, before the frame is added: h = 14 gives 459 by 319 pixels. TRUE in the next
    // call reserves room for the menu bar.
    RECT frame = { 0, 0, 31 * h + 25, 19 * h + 53 };
    AdjustWindowRectEx(&frame, kMainStyle, TRUE, kMainExStyle);
    // AdjustWindowRectEx moves left and top below zero, so the negated values are the positive
    // thickness of the frame at those sides.
    app.frameInsetX = -frame.left;
    app.frameInsetY = -frame.top;
    // Stored as left, top, right and bottom; with the origin at 0, 0 the last two equal the width
    // and height.
    app.settings.windowRect[0] = 0;
    app.settings.windowRect[1] = 0;
    app.settings.windowRect[2] = frame.right - frame.left;
    app.settings.windowRect[3] = frame.bottom - frame.top;

    app.mainWindow = CreateWindowExA(kMainExStyle, kMainClassName, app.title, kMainStyle,
                                     0, 0, frame.right - frame.left, frame.bottom - frame.top,
                                     nullptr, nullptr, app.hInstance, nullptr);
    if (!app.mainWindow) return 0;
    // A window placed where it was created gets no WM_MOVE, and the folder
    // browser and the work-list menu would then see a work area of 0.
    KeepOnMonitor(app.mainWindow);

    // Must hold the whole table, because ComputeLayout cuts off what does not fit.
    ControlLayout rows[20];
    int count = ComputeLayout(h, rows, 20);
    for (int i = 0; i < count; ++i) {
        const ControlLayout& row = rows[i];
        DWORD style = WS_CHILD | WS_VISIBLE | row.style;
        // Index 0 to 2 for a format radio, outside that range for other controls. A mask of 5
        // (bits 0 and 2) leaves LZH and the third radio enabled and greys ZIP.
        int radio = row.id - IDC_FORMAT_FIRST;
        if (radio >= 0 && radio < 3 && !(app.archiverMask & (1u << radio))) style |= WS_DISABLED;
        // The file list is a Unicode list box, so that it holds and shows
        // every name as Explorer does, and the two history combos are Unicode
        // ones, so that a destination or wildcard keeps its real text; the
        // other controls keep CP932 texts.
        const wchar_t* wideClass = row.id == IDC_FILELIST ? L"LISTBOX"
                                 : row.id == IDC_DESTCOMBO || row.id == IDC_FILTERCOMBO ? L"COMBOBOX" : nullptr;
        HWND control = wideClass
            ? CreateWindowExW(row.exStyle, wideClass, L"", style, row.x, row.y, row.width, row.height,
                              app.mainWindow, (HMENU)(UINT_PTR)row.id, app.hInstance, nullptr)
            : CreateWindowExA(row.exStyle, row.className, row.text, style,
                              row.x, row.y, row.width, row.height, app.mainWindow,
                              (HMENU)(UINT_PTR)row.id, app.hInstance, nullptr);
        if (HWND* slot = HandleSlot(row.id)) *slot = control;
    }

    // The wide call keeps the list box a Unicode window; setting the procedure through the ANSI
    // call would turn it into an ANSI one. The previous procedure is kept in app.fileListProc.
    app.fileListProc = (WNDPROC)SetWindowLongPtrW(app.fileList, GWLP_WNDPROC, (LONG_PTR)ListSubclassProc);
    app.listDC = GetDC(app.fileList);
    // A fresh DC starts with the system font, so text measured through it would not match the list
    // without this.
    if (app.listDC) SelectObject(app.listDC, app.uiFont);

    app.tooltip = CreateWindowExA(0, TOOLTIPS_CLASSA, nullptr, TTS_ALWAYSTIP | TTS_NOPREFIX,
                                  CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                                  app.mainWindow, nullptr, app.hInstance, nullptr);
    if (app.tooltip) {
        SendMessageA(app.tooltip, TTM_SETDELAYTIME, TTDT_AUTOPOP, 30000);
        SendMessageA(app.tooltip, TTM_SETDELAYTIME, TTDT_INITIAL, 120);
        // Setting a maximum width also lets the tip break into several lines.
        SendMessageA(app.tooltip, TTM_SETMAXTIPWIDTH, 0, 1200);
    }
    app.toolInfo.cbSize = 0;  // set when the tip is added
    // uId is a window handle here, and the tooltip watches that window's mouse messages by itself.
    app.toolInfo.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    app.toolInfo.hwnd = app.mainWindow;
    app.toolInfo.uId = (UINT_PTR)app.fileList;
    app.toolInfo.hinst = app.hInstance;
    app.toolInfo.lpszText = app.tipText;

    // Reaches the edits inside the combos too, since the enumeration includes children of
    // children. It has to follow the creation loop.
    EnumChildWindows(app.mainWindow, SetChildFont, 0);

    for (int i = 0; i < 2; ++i) {
        // The first child of a drop-down combo is its edit. Both edits share one window class, so
        // a single saved procedure serves the two.
        HWND edit = GetTopWindow(app.combo[i]);
        app.comboEdit[i] = edit;
        if (!edit) continue;
        app.comboEditProc = (WNDPROC)SetWindowLongPtrW(edit, GWLP_WNDPROC, (LONG_PTR)ComboEditSubclassProc);
        DragAcceptFiles(edit, TRUE);
    }

    // Submenus are found by position, so reordering the menu resource breaks these lines and
    // PrepareMenu, which compares the handles.
    app.menuBar = GetMenu(app.mainWindow);
    app.fileMenu = GetSubMenu(app.menuBar, 0);
    app.editMenu = GetSubMenu(app.menuBar, 1);
    app.settingsMenu = GetSubMenu(app.menuBar, 2);
    app.workListMenu = GetSubMenu(app.fileMenu, 1);
    app.comboMenu = GetSubMenu(app.menuBar, 4);
    app.fontUnit = h;
    return h;
}

BOOL CALLBACK SetChildFont(HWND child, LPARAM)
{
    SendMessageA(child, WM_SETFONT, (WPARAM)app.uiFont, FALSE);
    return TRUE;
}

// Moves the window only when its top left or bottom right corner lies on no monitor, but refreshes
// the work area fields either way. The nearest monitor is judged from the window's centre.
void KeepOnMonitor(HWND window)
{
    RECT r;
    if (!GetWindowRect(window, &r)) return;
    POINT topLeft = { r.left, r.top };
    POINT bottomRight = { r.right, r.bottom };
    POINT centre = { (r.left + r.right) / 2, (r.top + r.bottom) / 2 };
    HMONITOR first = MonitorFromPoint(topLeft, MONITOR_DEFAULTTONULL);
    HMONITOR second = MonitorFromPoint(bottomRight, MONITOR_DEFAULTTONULL);
    HMONITOR nearest = MonitorFromPoint(centre, MONITOR_DEFAULTTONEAREST);
    MONITORINFO info;
    info.cbSize = sizeof info;
    if (!GetMonitorInfoA(nearest, &info)) return;
    const RECT& w = info.rcWork;
    if (!first || !second) {
        // The window may overhang the work area by the frame's thickness. With a work area ending
        // at 1920, d = 8 and a right edge at 2000, left changes by 1928 - 2000 = -72.
        int d = app.frameInsetX;
        int left = r.left, top = r.top;
        if (r.left < w.left - d) left = w.left - d;
        else if (r.right > w.right + d) left += w.right + d - r.right;
        if (r.top < w.top - d) top = w.top - d;
        else if (r.bottom > w.bottom + d) top += w.bottom + d - r.bottom;
        SetWindowPos(window, nullptr, left, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    app.workAreaBottom = w.bottom;
    app.workAreaHeight = w.bottom - w.top;
}

// Sets the band and position, then reads the extended style back to see whether topmost took
// effect; the rest runs only when it did not.
void PlaceWithZOrder(HWND window, int topmost, int x, int y, UINT flags)
{
    SetWindowPos(window, topmost ? HWND_TOPMOST : HWND_NOTOPMOST, x, y, 0, 0, flags);
    if (!topmost || (GetWindowLongA(window, GWL_EXSTYLE) & WS_EX_TOPMOST) || !app.tooltip) return;
    // Wine inserts a window after the popups it owns, and so never into the
    // topmost band while it owns the tooltip: the tooltip is let go for the move.
    HWND owner = (HWND)GetWindowLongPtrA(app.tooltip, GWLP_HWNDPARENT);
    if (owner != window) return;
    SetWindowLongPtrA(app.tooltip, GWLP_HWNDPARENT, 0);
    // The first call already set the position, so only the band changes here, with the caller's
    // activation and show flags kept.
    SetWindowPos(window, HWND_TOPMOST, 0, 0, 0, 0,
                 SWP_NOSIZE | SWP_NOMOVE | (flags & (SWP_NOACTIVATE | SWP_SHOWWINDOW)));
    // Ownership is restored so that the tooltip again stays above the window and is destroyed with
    // it.
    SetWindowLongPtrA(app.tooltip, GWLP_HWNDPARENT, (LONG_PTR)owner);
}

void CursorToCentre(HWND window)
{
    RECT r;
    if (!GetWindowRect(window, &r)) return;
    SetCursorPos((r.left + r.right) / 2, (r.top + r.bottom) / 2);
}
