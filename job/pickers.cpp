// The destination picker (an open dialog that also returns a folder selected
// in its list) and the folder browser for the work and output folders.
#include "job/pickers.h"
#include "app/appstate.h"
#include "job/destination.h"
#include "ui/question.h"
#include "ui/resource.h"
#include "util/pathtext.h"
#include "util/widepath.h"
#include "workfile/workformat.h"
#include <commdlg.h>
#include <dlgs.h>
#include <shellapi.h>
#include <shlobj.h>
#include <string.h>
#include <wchar.h>

static const char kPickerTitle[] = "  %sの選択";
static const char kPickFile[] = "圧縮先ファイル";
static const char kPickFolder[] = "解凍先フォルダ-";
static const char kPickerFilter[] =
    " 全てのファイル\0*.*\0"
    " LZH 圧縮ファイル\0*.LZH\0"
    " ZIP 圧縮ファイル\0*.ZIP\0"
    " 7z 圧縮ファイル\0*.7z\0"
    " アプリケーション\0*.EXE\0";
static const char kPickerExtension[] = "LZH";
static const char kOkText[] = "OK (&O)";

enum { kTitleTextSize = 64 };   // more than either picker title needs

// ---- The destination picker ---------------------------------------------------------

// A drive root (C:\) or a share root (\\server\share\). GetDriveTypeA alone
// cannot tell: Wine answers with the drive's type for any existing folder.
static bool IsRootText(const char* path)
{
    if (path[0] && path[1] == ':' && path[2] == '\\' && !path[3]) return true;
    if (path[0] != '\\' || path[1] != '\\' || !EndsWithSeparator(path)) return false;
    int separators = 0;
    for (const char* p = path; *p; ++p) {
        if (*p == '\\')
            ++separators;
        else if (IsLeadByte((unsigned char)*p) && p[1])
            ++p;
    }
    return separators == 4;
}

// Starts from the destination edit (or the default destination when it is
// empty or its drive is missing). A root opens the dialog in it with the name
// "*"; any other path loses its trailing backslash, so that a folder is offered
// by its name in its parent.
// The start path of the dialog into chosen (kWidePathSize units): from the
// edit's CP932 text as before, or from a real text CP932 lacks (no root,
// since a root is only a drive letter or a share).
static void StartPath(wchar_t* chosen)
{
    wchar_t shown[kPathSize];
    shown[0] = 0;
    GetWindowTextW(app.destEdit, shown, kPathSize);
    char bytes[2 * kPathSize + 1];
    const int n = WideToCp932(shown, -1, bytes, sizeof bytes);
    if (n < 0 && CheckRealDriveReady(shown)) {
        wcscpy(chosen, shown);
        NormalizeTrailingSeparator(chosen, 1);
        return;
    }
    app.destPath[0] = 0;
    if (n > 0) {
        const size_t kept = FitTextLength(bytes, (size_t)n, kPathLimit);
        memcpy(app.destPath, bytes, kept);
        app.destPath[kept] = 0;
    }
    if (!app.destPath[0] || !CheckDriveReady(app.destPath)) MakeDefaultDestination();
    const size_t length = strlen(app.destPath);
    if (IsRootText(app.destPath) && GetDriveTypeA(app.destPath) != DRIVE_NO_ROOT_DIR) {
        if (length < kPathLimit) CopyText(app.destPath + length, "*");
    } else {
        NormalizeTrailingSeparator(app.destPath, 1);
    }
    if (RealPathOf(app.destPath, chosen) < 0) chosen[0] = 0;
}

int PickDestination()
{
    wchar_t chosen[kWidePathSize];
    StartPath(chosen);
    char title[kTitleTextSize];
    wsprintfA(title, kPickerTitle, (app.settings.modeFlags & kModeExtract) ? kPickFolder : kPickFile);

    // The Unicode dialog, so that a name CP932 lacks comes back as it is.
    wchar_t filter[sizeof kPickerFilter];
    MultiByteToWideChar(CP_ACP, 0, kPickerFilter, sizeof kPickerFilter, filter, sizeof kPickerFilter);
    wchar_t wideTitle[kTitleTextSize];
    Cp932ToWide(title, -1, wideTitle, kTitleTextSize);
    wchar_t extension[8];
    Cp932ToWide(kPickerExtension, -1, extension, 8);

    OPENFILENAMEW ofn;
    memset(&ofn, 0, sizeof ofn);
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = app.mainWindow;
    ofn.hInstance = app.hInstance;
    ofn.lpstrFilter = filter;
    ofn.nFilterIndex = 0;
    ofn.lpstrFile = chosen;
    ofn.nMaxFile = kWidePathSize;
    ofn.lpstrTitle = wideTitle;
    ofn.Flags = OFN_EXPLORER | OFN_ENABLESIZING | OFN_ENABLEHOOK | OFN_HIDEREADONLY;
    ofn.lpstrDefExt = extension;
    ofn.lCustData = (LPARAM)PickerSubclassProc;
    ofn.lpfnHook = PickerHookProc;
    // A folder chosen in an earlier picker must not count in this one.
    app.pickerFolderChosen = 0;
    app.destReal[0] = 0;
    if (!GetOpenFileNameW(&ofn)) return 0;
    // A folder chosen in the list is in destReal already; a file is the one
    // the dialog returns. A path CP932 holds is completed as CP932 text, as
    // before; any other by its real text (a name CP932 lacks goes whole to
    // our libraries; the job gives another library its short names or says
    // why it cannot).
    if (!app.pickerFolderChosen || !app.destReal[0]) lstrcpynW(app.destReal, chosen, kPathSize);
    char bytes[2 * kPathSize + 1];
    const int n = WideToCp932(app.destReal, -1, bytes, sizeof bytes);
    if (n >= 0 && n <= kPathLimit) {
        memcpy(app.destPath, bytes, (size_t)n + 1);
        AdjustDestination();
        if (RealPathOf(app.destPath, app.destReal) < 0) app.destReal[0] = 0;
    } else if (n < 0) {
        AdjustRealDestination();
        if (Cp932PathOf(app.destReal, app.destPath) < 0) app.destPath[0] = 0;
    } else {
        MessageBeep(MB_ICONWARNING);
        return 0;
    }
    return 1;
}

// The file-name box: edt1 on Windows (which maps it to the combo box), the
// combo box cmb13 where no edt1 exists (Wine).
static int NameBoxId(HWND picker)
{
    return (GetDlgItem(picker, edt1) || !GetDlgItem(picker, cmb13)) ? edt1 : cmb13;
}

// The item selected in the dialog's file list as a path in its folder, when
// exactly one is selected. Wine's CDM_GETFILEPATH joins the folder with the
// text of the name box, which it fills for files but not for folders, so a
// folder selected there is read from the shell view's list instead.
static bool SelectedListItemPath(HWND picker, wchar_t* path)
{
    HWND view = FindWindowExA(picker, nullptr, "SHELLDLL_DefView", nullptr);
    HWND list = view ? FindWindowExA(view, nullptr, "SysListView32", nullptr) : nullptr;
    if (!list || SendMessageW(list, LVM_GETSELECTEDCOUNT, 0, 0) != 1) return false;
    const int index = (int)SendMessageW(list, LVM_GETNEXTITEM, (WPARAM)-1, LVNI_SELECTED);
    wchar_t name[kWidePathSize] = L"";
    LVITEMW item = {};
    item.pszText = name;
    item.cchTextMax = kWidePathSize;
    if (index < 0 || SendMessageW(list, LVM_GETITEMTEXTW, index, (LPARAM)&item) <= 0) return false;
    const LRESULT length = SendMessageW(picker, CDM_GETFOLDERPATH, kWidePathSize, (LPARAM)path);
    if (length <= 0 || length > kWidePathSize) return false;
    const size_t folderLength = wcslen(path);
    const bool separator = !folderLength || path[folderLength - 1] != L'\\';
    if (folderLength + (separator ? 1 : 0) + wcslen(name) > kPathLimit) return false;
    size_t at = folderLength;
    if (separator) path[at++] = L'\\';
    wcscpy(path + at, name);
    return true;
}

static bool IsFolder(const wchar_t* path)
{
    const DWORD attributes = GetFileAttributesW(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// A folder selected in the list: its path goes to destPath and its name into
// the file-name box, and only then is the folder marked as chosen, since
// filling the box reports a text change, which clears the mark. The path is
// fetched into a buffer of its own, so that a selection that is no folder
// leaves destPath alone.
UINT_PTR CALLBACK PickerHookProc(HWND dialog, UINT message, WPARAM, LPARAM lParam)
{
    if (message == WM_INITDIALOG) {
        const OPENFILENAMEW* ofn = (const OPENFILENAMEW*)lParam;
        WNDPROC proc = ofn && ofn->lCustData ? (WNDPROC)ofn->lCustData : PickerSubclassProc;
        app.pickerProc = (WNDPROC)SetWindowLongPtrW(GetParent(dialog), GWLP_WNDPROC, (LONG_PTR)proc);
        return 0;
    }
    if (message != WM_NOTIFY) return 0;
    const NMHDR* header = (const NMHDR*)lParam;
    if (header->code != (UINT)CDN_SELCHANGE) return 0;
    HWND picker = header->hwndFrom;
    wchar_t path[kWidePathSize];
    const LRESULT length = SendMessageW(picker, CDM_GETFILEPATH, kWidePathSize, (LPARAM)path);
    bool folder = length > 0 && length <= (LRESULT)kWidePathSize && IsFolder(path);
    if (!folder) folder = SelectedListItemPath(picker, path) && IsFolder(path);
    // The folder's real path; the job finds the form its library takes.
    if (folder && wcslen(path) <= kPathLimit) {
        wcscpy(app.destReal, path);
        const wchar_t* slash = wcsrchr(path, L'\\');
        SendMessageW(picker, CDM_SETCONTROLTEXT, NameBoxId(picker), (LPARAM)(slash ? slash + 1 : path));
        app.pickerFolderChosen = 1;
    }
    return 1;
}

// Whether a WM_COMMAND reports a change of a text box: EN_UPDATE from an edit,
// or the edit change of the file-name combo box (which is what Wine's dialog
// sends when the box is typed in or filled).
static bool IsTextChange(WPARAM wParam)
{
    const UINT code = HIWORD(wParam);
    if (code == EN_UPDATE) return true;
    return LOWORD(wParam) == cmb13 && (code == CBN_EDITCHANGE || code == CBN_EDITUPDATE);
}

// OK with a folder chosen in the list ends the dialog as accepted with that
// folder; the dialog's own handling would open the folder instead.
LRESULT CALLBACK PickerSubclassProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    WNDPROC former = app.pickerProc;
    switch (message) {
    case WM_SHOWWINDOW:
        SetDlgItemTextA(dialog, IDOK, kOkText);
        break;
    case WM_COMMAND:
        if (LOWORD(wParam) == IDOK) {
            app.ctrlHeld = (GetAsyncKeyState(VK_CONTROL) & 0x8000) ? 1 : 0;
            if (app.pickerFolderChosen) {
                EndDialog(dialog, IDOK);
                return 0;
            }
        } else if (IsTextChange(wParam)) {
            app.pickerFolderChosen = 0;
        }
        break;
    case WM_DESTROY:
        SetWindowLongPtrW(dialog, GWLP_WNDPROC, (LONG_PTR)former);
        break;
    }
    return CallWindowProcW(former, dialog, message, wParam, lParam);
}

// ---- The folder browser -------------------------------------------------------------------

// The browser window after initialisation: a dropped folder, or a dropped
// file's folder, becomes the selection.
static LRESULT CALLBACK BrowserSubclassProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    WNDPROC former = app.browserProc;
    if (message == WM_DROPFILES) {
        HDROP drop = (HDROP)wParam;
        char* path = app.browserDropPath;
        path[0] = 0;
        // The dropped name as it is, then its CP932 form (short names).
        wchar_t real[kWidePathSize];
        real[0] = 0;
        DragQueryFileW(drop, 0, real, kWidePathSize);
        DragFinish(drop);
        if (Cp932PathOf(real, path) < 0) { path[0] = 0; return 0; }
        const DWORD attributes = GetFileAttributesA(path);
        if (attributes == INVALID_FILE_ATTRIBUTES) return 0;
        if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
            FindLastSeparator(path, '\\');
            if (strlen(path) == 2) CopyText(path + 2, "\\");  // a file in a root: the drive gets its backslash back
        }
        PostMessageA(window, BFFM_SETSELECTIONA, TRUE, (LPARAM)path);
        SetFocus(window);
        return 0;
    }
    if (message == WM_DESTROY) SetWindowLongPtrA(window, GWLP_WNDPROC, (LONG_PTR)former);
    return CallWindowProcA(former, window, message, wParam, lParam);
}

// Initialisation places the browser over the main window (kept above the
// work area's lower edge), opens the tree on the current setting, accepts
// drops and subclasses the window; each new selection shows in the caption.
int CALLBACK FolderBrowserProc(HWND window, UINT message, LPARAM lParam, LPARAM data)
{
    if (message == BFFM_INITIALIZED) {
        SendMessageA(window, WM_SETICON, ICON_BIG, (LPARAM)app.appIcon);
        RECT r;
        GetWindowRect(window, &r);
        const int height = r.bottom - r.top;
        const int x = app.settings.windowRect[0] + app.frameInsetX;
        int y = app.settings.windowRect[1] + app.frameInsetY;
        if (y + height > app.workAreaBottom) y = app.workAreaBottom - height;
        SetWindowPos(window, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        PostMessageA(window, BFFM_SETSELECTIONA, TRUE, data);
        SetWindowLongA(window, GWL_EXSTYLE, GetWindowLongA(window, GWL_EXSTYLE) | WS_EX_ACCEPTFILES);
        app.browserProc = (WNDPROC)SetWindowLongPtrA(window, GWLP_WNDPROC, (LONG_PTR)BrowserSubclassProc);
    } else if (message == BFFM_SELCHANGED) {
        wchar_t path[MAX_PATH];
        if (SHGetPathFromIDListW((LPCITEMIDLIST)lParam, path)) SetWindowTextW(window, path);
    }
    return 0;
}

// The title shows the folder that is current before the choice; a chosen
// folder is stored with a trailing backslash (one that would then pass 259
// bytes is not taken).
static void BrowseFolderSetting(char* setting, uint32_t titleId)
{
    char title[kMessageSize];
    FormatQuestionText(title, titleId, (uintptr_t)setting);
    char displayName[MAX_PATH];

    BROWSEINFOA info;
    memset(&info, 0, sizeof info);
    info.hwndOwner = app.mainWindow;
    info.pszDisplayName = displayName;
    info.lpszTitle = title;
    info.ulFlags = BIF_RETURNONLYFSDIRS;
    info.lpfn = FolderBrowserProc;
    info.lParam = (LPARAM)setting;
    LPITEMIDLIST chosen = SHBrowseForFolderA(&info);
    if (!chosen) return;
    // The chosen folder as it is, then its CP932 form (short names for the
    // names CP932 lacks); a folder without one is not taken.
    wchar_t real[MAX_PATH];
    char path[kPathSize];
    if (SHGetPathFromIDListW(chosen, real) && Cp932PathOf(real, path) >= 0) {
        const size_t length = strlen(path);
        if (length && (length < kPathLimit || EndsWithSeparator(path))) {
            CopyText(setting, path);
            NormalizeTrailingSeparator(setting, 0);
        }
    }
    CoTaskMemFree(chosen);
}

void BrowseWorkFolder() { BrowseFolderSetting(app.settings.workFolder, IDS_WORKFOLDERTITLE); }

void BrowseOutputFolder() { BrowseFolderSetting(app.settings.outputFolder, IDS_OUTPUTFOLDERTITLE); }
