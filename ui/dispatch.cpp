// The main window procedure and the command dispatcher: every menu item,
// button and combo notification of the main window ends in HandleCommand.
#include "ui/dispatch.h"
#include "app/appstate.h"
#include "app/startup.h"
#include "job/explorer.h"
#include "job/jobrunner.h"
#include "job/pickers.h"
#include "job/shellverbs.h"
#include "lists/entries.h"
#include "lists/filelist.h"
#include "lists/historycombo.h"
#include "lists/transfer.h"
#include "ui/mainwindow.h"
#include "ui/question.h"
#include "ui/resource.h"
#include "util/pathtext.h"
#include "util/widepath.h"
#include "workfile/workfile.h"
#include "workfile/worklist.h"
#include <shellapi.h>
#include <string.h>

// HtmlHelpW from hhctrl.ocx, loaded by its full path in the system folder on
// the first call (never from the program's or the current folder).
static HWND WINAPI SystemHtmlHelp(HWND owner, LPCWSTR file, UINT command, DWORD_PTR data)
{
    typedef HWND(WINAPI * HtmlHelpProc)(HWND, LPCWSTR, UINT, DWORD_PTR);
    static HtmlHelpProc proc;
    if (!proc) {
        char path[MAX_PATH];
        UINT n = GetSystemDirectoryA(path, MAX_PATH);
        if (n == 0 || n + 12 >= MAX_PATH) return nullptr;
        strcpy(path + n, "\\hhctrl.ocx");
        HMODULE module = LoadLibraryExA(path, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
        if (!module) return nullptr;
        proc = (HtmlHelpProc)(void*)GetProcAddress(module, "HtmlHelpW");
        if (!proc) return nullptr;
    }
    return proc(owner, file, command, data);
}

const DispatchCalls kRealDispatchCalls = { ShellExecuteA, MessageBeep, SystemHtmlHelp, ShellExecuteW };
DispatchCalls dispatchCalls = kRealDispatchCalls;

// The list box's double-click notification as the whole wParam.
static const WPARAM kListDoubleClick = MAKEWPARAM(IDC_FILELIST, LBN_DBLCLK);
static const int32_t kHoverNone = 0x20000;

static bool ComboActive() { return app.activeCombo == 0 || app.activeCombo == 1; }

char* FormatFolderParameter(char* out, size_t size, const char* folder)
{
    size_t n = strlen(folder);
    if (memchr(folder, '"', n)) return nullptr;
    bool root = n >= 2 && folder[n - 1] == '\\' && folder[n - 2] == ':';
    if (root) {
        if (n + 1 > size) return nullptr;
        memcpy(out, folder, n + 1);
        return out + n;
    }
    // Inside quotes a backslash before the closing quote would escape it for
    // many command-line parsers, so the folder goes without it.
    if (n && EndsWithSeparator(folder)) --n;
    if (n + 3 > size) return nullptr;
    out[0] = '"';
    memcpy(out + 1, folder, n);
    out[n + 1] = '"';
    out[n + 2] = 0;
    return out + n + 2;
}

// ---- Rows of the command table that take more than one line ----

// 104: the about box, captioned with the title and the version that follows it.
static void ShowAbout()
{
    size_t end = strlen(app.title);
    app.title[end] = ' ';
    ShowQuestion(MakeQuestion(IDS_ABOUT, QuestionIcon::Information));
    app.title[end] = 0;
}

// The help file opened in the help viewer's own process. The viewer reads
// its command line in the ANSI code page, so a path CP932 lacks goes to it by
// its short names; on a volume without them HTML Help shows the file in this
// process (unless that was just tried), and the real path is the last resort.
static void OpenHelpFile(const wchar_t* help, bool viewerTried)
{
    if (!FitsCp932(help)) {
        char shortForm[kPathSize];
        wchar_t shortPath[kWidePathSize];
        if (Cp932PathOf(help, shortForm) >= 0 && Cp932ToWide(shortForm, -1, shortPath, kWidePathSize) >= 0) {
            dispatchCalls.shellExecuteW(nullptr, nullptr, shortPath, nullptr, nullptr, SW_SHOWNORMAL);
            return;
        }
        if (!viewerTried && dispatchCalls.htmlHelp(app.mainWindow, help, 0, 0)) return;
    }
    dispatchCalls.shellExecuteW(nullptr, nullptr, help, nullptr, nullptr, SW_SHOWNORMAL);
}

// 32777: the help file beside the program, named like it with "chm", by the
// program's real path (its folder may have a name CP932 lacks).
static void OpenHelp()
{
    wchar_t help[kWidePathSize];
    if (FormProgramFilePath(help, "chm")) OpenHelpFile(help, false);
}

int OpenHelpPage(const char* page)
{
    wchar_t help[kWidePathSize];
    if (!FormProgramFilePath(help, "chm")) return 0;
    // "file.chm::/page.html": HH_DISPLAY_TOPIC (0) opens that page, with the
    // contents, the index and the search beside it. The page names are ASCII.
    wchar_t topic[kWidePathSize + 32];
    const size_t length = wcslen(help);
    const size_t pageLength = strlen(page);
    if (length + 3 + pageLength + 1 > sizeof topic / sizeof topic[0]) return 0;
    memcpy(topic, help, length * sizeof(wchar_t));
    wcscpy(topic + length, L"::/");
    for (size_t i = 0; i <= pageLength; ++i) topic[length + 3 + i] = (wchar_t)(unsigned char)page[i];
    if (dispatchCalls.htmlHelp(app.mainWindow, topic, 0, 0)) return 1;
    OpenHelpFile(help, true);
    return 1;
}

// 32803 with Ctrl: Explorer on the work folder. The folder comes from a work
// file, so only an existing folder is handed over, quoted, so that its text
// cannot name a program or add switches of its own.
static void OpenWorkFolder()
{
    DWORD attributes = GetFileAttributesA(app.settings.workFolder);
    char parameter[kPathSize + 2];
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)
        || !FormatFolderParameter(parameter, sizeof parameter, app.settings.workFolder)) {
        dispatchCalls.messageBeep(MB_ICONHAND);
        return;
    }
    dispatchCalls.shellExecute(nullptr, nullptr, "EXPLORER", parameter, nullptr, SW_SHOWNORMAL);
}

// 32803: where the work files are, shown, browsed for or opened.
static void WorkPath()
{
    if (app.ctrlHeld) OpenWorkFolder();
    else if (app.shiftHeld) BrowseWorkFolder();
    else ShowQuestion(MakeQuestion(IDS_WORKINGIN, QuestionIcon::Information).With(app.settings.workFolder));
}

void SetTopmost(HWND window, int on)
{
    PlaceWithZOrder(window, on, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_SHOWWINDOW);
}

static_assert(IDM_OPTION_LAST == IDM_OPTION_FIRST + kOptionCount - 1, "one menu item per option");
static_assert(IDM_ALWAYSONTOP == IDM_OPTION_FIRST + AlwaysOnTop && IDM_LISTTIPS == IDM_OPTION_FIRST + ListTips,
              "option items in the order of the options");
static_assert(IDC_FORMAT_FIRST + kFormatExe <= IDC_ACTION, "one radio per archive format");

// 32780 + i: one option toggled; two of them act on the window at once.
static void ToggleOption(int i)
{
    int32_t* options = app.settings.options;
    options[i] = 1 - options[i];
    if (i == AlwaysOnTop)
        SetTopmost(app.mainWindow, options[i]);
    else if (i == ListTips)
        SendMessageA(app.tooltip, TTM_ACTIVATE, options[i], 0);
}

// Copy and save of the list with Ctrl act on the selected entries; with none
// selected the user may take the whole list. 0 when the user declined.
static int SelectionOrWholeList()
{
    if (!app.ctrlHeld || SendMessageA(app.fileList, LB_GETSELCOUNT, 0, 0) != 0) return 1;
    const QuestionSpec asked = MakeQuestion(IDS_NOSELECTION, QuestionIcon::Exclamation)
                                   .Answers(kTemplateText, kHiddenButton, IDS_ALLENTRIES);
    if (ShowQuestion(asked) != 2) return 0;
    app.ctrlHeld = 0;
    return 1;
}

// 33560: the job; with Shift only the entries and the destination are checked.
static void Execute()
{
    app.hoverIndex = -1;
    if (app.shiftHeld) PrepareJob();
    else RunJob();
    app.hoverIndex = kHoverNone;
    app.rightClickLevel = 0;
}

// 33641: the whole list goes; with Ctrl or Shift only the selected or unselected entries.
static void ClearList()
{
    if (app.ctrlHeld || app.shiftHeld) {
        RemoveEntries(app.shiftHeld ? Entries::Unselected : Entries::Selected);
        return;
    }
    SendMessageA(app.fileList, LB_RESETCONTENT, 0, 0);
    RefreshList();
}

/****************************************************************************
 * HandleCommand: samples Ctrl and Shift, halves rightClickLevel and runs the
 * row of the command; afterwards the focus goes back where it was.
 */
int HandleCommand(uint32_t command)
{
    app.ctrlHeld = (GetAsyncKeyState(VK_CONTROL) & 0x8000) ? 1 : 0;
    app.shiftHeld = (GetAsyncKeyState(VK_SHIFT) & 0x8000) ? 1 : 0;
    app.rightClickLevel /= 2;
    if (command == 0) return 0;
    unsigned id = command & 0xFFFF;

    if (id >= IDM_WORKLIST_FIRST) {
        OpenWorkListItem(id);
    } else if (id >= IDM_OPTION_FIRST && id <= IDM_OPTION_LAST) {
        ToggleOption(id - IDM_OPTION_FIRST);
    } else {
        switch (id) {
        // File menu.
        case IDM_EXIT:
            if (app.clickRegionState) { dispatchCalls.messageBeep(MB_ICONHAND); return 1; }
            // A library's progress window runs our messages while its command
            // works: closing now would free the library under it.
            if (app.libraryCallActive) { app.closeAfterCall = 1; return 1; }
            DestroyWindow(app.mainWindow);
            return 1;
        case IDM_SAVESTATE:
            TransferWorkFile(nullptr, kWorkWrite);
            app.stateSaveSuppressed = 1 - app.ctrlHeld;
            break;
        case IDM_SAVEWORK: TransferWorkFile(app.workName, kWorkWrite); break;
        case IDM_SAVEWORKAS: ShowFileDialog(FileDialog::SaveWorkFile); break;
        case IDM_OPENWORK: ShowFileDialog(FileDialog::OpenWorkFile); break;
        // Help and settings menus.
        case IDM_ABOUT: ShowAbout(); break;
        case IDM_HELP: OpenHelp(); break;
        case IDM_CONTEXTHELP: OpenHelpPage("window.html"); break;
        case IDM_OUTPUTFOLDER: BrowseOutputFolder(); break;
        case IDM_SHELLVERBS: ToggleShellVerbs(); break;
        case IDM_ADDPASSWORD: app.addPassword = 1 - app.addPassword; break;
        case IDM_WORKPATH: WorkPath(); break;
        // Buttons of the main window.
        case IDC_FORMAT_FIRST + 0:
        case IDC_FORMAT_FIRST + 1:
        case IDC_FORMAT_FIRST + 2:
            app.settings.modeFlags = (app.settings.modeFlags & kActionMask) | (id - IDC_FORMAT_FIRST);
            PrepareJob();
            break;
        case IDC_ACTION:
            app.settings.modeFlags = NextAction(app.settings.modeFlags);
            RefreshLabels();
            break;
        case IDC_DESTBUTTON:
            if (PickDestination()) SetWindowTextW(app.destEdit, app.destReal);
            break;
        case IDC_SELECTFILES: ShowFileDialog(FileDialog::SourceFiles); break;
        case IDC_EXECUTE: Execute(); break;
        // Combo notifications and the history menu; without an active combo
        // (the menu reached from the menu bar) the history commands do nothing.
        case IDC_DESTCOMBO:
        case IDC_FILTERCOMBO:
            app.activeCombo = id - IDC_DESTCOMBO;
            if (!ComboEditNotify(command >> 16)) return 1;
            break;
        case IDM_COMBO_ADD:
        case IDM_COMBO_DELETE:
        case IDM_COMBO_SORT:
        case IDM_COMBO_COPY:
        case IDM_COMBO_PASTE:
        case IDM_COMBO_CLEAR:
            if (!ComboActive()) return 0;
            switch (id) {
            case IDM_COMBO_ADD: AddEditToHistory(app.activeCombo); break;
            case IDM_COMBO_DELETE: DeleteEditFromHistory(app.activeCombo); break;
            case IDM_COMBO_SORT: SortHistory(app.shiftHeld); break;
            case IDM_COMBO_COPY:
                if (app.shiftHeld) ShowFileDialog(FileDialog::SaveListText);
                else CopyEntries(0, nullptr);
                break;
            case IDM_COMBO_PASTE:
                if (app.shiftHeld) ShowFileDialog(FileDialog::OpenListText);
                else PasteEntries(nullptr);
                break;
            default: ClearHistory(); break;
            }
            break;
        case IDM_COMBO_OPEN:
        {
            // A text CP932 holds goes to Explorer as its CP932 bytes, any
            // other by its real text.
            if (!OpenRealInExplorer(app.comboMenuText)) dispatchCalls.messageBeep(MB_ICONHAND);
        }
            break;
        case IDM_RESTORECOMBO:
            if (ComboActive()) RestoreComboEdit();
            return 1;
        // Edit menu, the list's popup and the clear button.
        case IDM_INVERT: InvertSelection(); break;
        case IDM_REMOVESEL: RemoveEntries(app.shiftHeld ? Entries::Unselected : Entries::Selected); break;
        case IDM_COPY:
            if (SelectionOrWholeList()) CopyEntries(app.ctrlHeld, nullptr);
            break;
        case IDM_PASTE: PasteEntries(nullptr); break;
        case IDM_SORT: SortList(app.shiftHeld, app.ctrlHeld); break;
        case IDM_SAVELIST:
            if (SelectionOrWholeList()) ShowFileDialog(FileDialog::SaveListText);
            break;
        case IDM_OPENLIST: ShowFileDialog(FileDialog::OpenListText); break;
        case IDM_REMOVEONE: RemovePopupEntry(); break;
        case IDM_CLEARLIST: ClearList(); break;
        default:
            return 0;
        }
    }

    SetFocus(IsWindowEnabled(app.lastFocus) ? app.lastFocus : app.mainWindow);
    return 1;
}

// WM_MOVE: back onto a monitor, and the place remembered.
static void MainWindowMoved(HWND window)
{
    if (GetWindowLongA(window, GWL_STYLE) & (WS_MINIMIZE | WS_MAXIMIZE)) return;
    KeepOnMonitor(window);
    RECT r;
    if (GetWindowRect(window, &r)) {
        app.settings.windowRect[0] = r.left;
        app.settings.windowRect[1] = r.top;
        app.settings.windowRect[2] = r.right;
        app.settings.windowRect[3] = r.bottom;
    }
}

// A double click on a list entry shows it in Explorer; the entry is the one
// under the mouse that the tips keep track of.
static void OpenHoveredEntry()
{
    wchar_t real[kWidePathSize];
    if (ReadEntryW(app.hoverIndex, real) < 0) return;
    char path[kPathSize];
    if (ReadEntryA(app.hoverIndex, path) < 0) path[0] = 0;
    OpenRealInExplorer(real, path);
}

/****************************************************************************
 * MainWindowProc: each message goes to a named operation.
 */
LRESULT CALLBACK MainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_DESTROY: return ShutdownMainWindow(window);
    case WM_COPYDATA: return ReceiveHandOff(window, (const COPYDATASTRUCT*)lParam);
    case WM_MOVE: MainWindowMoved(window); return 0;
    case WM_CLOSE: HandleCommand(IDM_EXIT); return 0;
    case WM_CONTEXTMENU:
        if ((HWND)wParam != app.executeButton || !app.executeButton) break;
        // The right button on the execute button runs the job with its inversions.
        app.rightClickLevel = 2;
        PostMessageA(window, WM_COMMAND, IDC_EXECUTE, (LPARAM)app.executeButton);
        return 0;
    case WM_COMMAND:
        if (wParam == kListDoubleClick) OpenHoveredEntry();
        else HandleCommand((uint32_t)wParam);
        return 0;
    case WM_HELP: HandleCommand(IDM_CONTEXTHELP); return TRUE;
    case WM_ENTERMENULOOP: BeginMenuLoop(); return 0;
    case WM_INITMENUPOPUP:
        if (lParam == 1) app.popupContext = 0;
        PrepareMenu((HMENU)wParam);
        return 0;
    case WM_MENUSELECT: TrackMenuSelection(wParam); return 0;
    case WM_ENTERIDLE:
        if (wParam != MSGF_MENU) break;
        MenuIdle(window);
        return 0;
    case WM_CTLCOLORSTATIC:
        if ((HWND)lParam != app.countLabel) break;
        return (LRESULT)GetStockObject(WHITE_BRUSH);
    case WM_LBUTTONDOWN:
        if (HandleClickRegion((uint32_t)wParam, (uint32_t)lParam)) return 0;
        break;
    case WM_RBUTTONUP:
        if (HandleClickRegion((uint32_t)wParam | kClickRightButton, (uint32_t)lParam)) return 0;
        break;
    case WM_APP: app.clickRegionState = 0; return 0;
    case WM_APP + 4: HandleCommand((uint32_t)wParam); return 0;
    default: break;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}
