// The password dialog: two password edits, 「文字を表示」, the choices of the
// format, and the reason a password is not taken. A Unicode dialog, so that
// the edits take characters outside the ANSI code page.
#include "ui/passworddialog.h"
#include "app/appstate.h"
#include "ui/dispatch.h"
#include "ui/mainwindow.h"
#include "ui/resource.h"
#include <imm.h>

enum { kLabelSize = 256 };

// What the dialog works on, kept in its DWLP_USER.
struct PasswordAsked {
    JobPassword* password;
    int format;
    bool utf8;
    WCHAR hiddenChar;        // the edits' own password character
};

// The texts of the controls, from the string table.
static const struct {
    int control;
    UINT text;
} kControlTexts[] = {
    { IDC_PW_FIRSTLABEL, IDS_PW_FIRST }, { IDC_PW_SECONDLABEL, IDS_PW_SECOND }, { IDC_PW_SHOW, IDS_PW_SHOW },
    { IDC_PW_AES, IDS_PW_AES },          { IDC_PW_ZIPCRYPTO, IDS_PW_ZIPCRYPTO }, { IDC_PW_ZIPNOTE, IDS_PW_ZIPNOTE },
    { IDC_PW_NAMES, IDS_PW_NAMES },      { IDCANCEL, IDS_CANCEL },
};
static const int kPasswordEdits[2] = { IDC_PW_FIRST, IDC_PW_SECOND };
static const int kZipChoices[3] = { IDC_PW_AES, IDC_PW_ZIPCRYPTO, IDC_PW_ZIPNOTE };
static const int kBelowChoices[3] = { IDC_PW_PROBLEM, IDOK, IDCANCEL };

static void SetTextFromTable(HWND window, UINT id)
{
    WCHAR text[kLabelSize];
    text[0] = 0;
    LoadStringW(app.hInstance, id, text, kLabelSize);
    SetWindowTextW(window, text);
}

// A control's rectangle in the dialog's client coordinates.
static RECT ControlRect(HWND dialog, int id)
{
    RECT r = {};
    GetWindowRect(GetDlgItem(dialog, id), &r);
    MapWindowPoints(nullptr, dialog, (POINT*)&r, 2);
    return r;
}

// The template has room for ZIP's choices; 7z's one check box takes less,
// so the lower part moves up and the dialog gets shorter.
static void CloseUpBelowNames(HWND dialog)
{
    const int dy = ControlRect(dialog, IDC_PW_ZIPNOTE).bottom - ControlRect(dialog, IDC_PW_NAMES).bottom;
    if (dy <= 0) return;
    for (int id : kBelowChoices) {
        const RECT r = ControlRect(dialog, id);
        SetWindowPos(GetDlgItem(dialog, id), nullptr, r.left, r.top - dy, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    RECT d;
    GetWindowRect(dialog, &d);
    SetWindowPos(dialog, nullptr, 0, 0, d.right - d.left, d.bottom - d.top - dy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// Over the middle of the main window.
static void PlaceOverMainWindow(HWND dialog)
{
    RECT r;
    GetWindowRect(dialog, &r);
    const int32_t* main = app.settings.windowRect;
    const int x = (main[0] + main[2]) / 2 - (r.right - r.left) / 2;
    const int y = (main[1] + main[3]) / 2 - (r.bottom - r.top) / 2;
    SetWindowPos(dialog, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    KeepOnMonitor(dialog);
}

// The input method of a password edit: none while its characters are
// hidden (as Windows has it for password edits, so that no candidate window
// shows them), the window's default while they are shown, so that Japanese
// can be typed then.
static void SetInputMethod(HWND edit, bool show)
{
    if (show) ImmAssociateContextEx(edit, nullptr, IACE_DEFAULT);
    else ImmAssociateContext(edit, nullptr);
}

// 「文字を表示」: the edits show their characters, or hide them again.
static void ShowCharacters(HWND dialog, const PasswordAsked* asked)
{
    const bool show = IsDlgButtonChecked(dialog, IDC_PW_SHOW) == BST_CHECKED;
    for (int id : kPasswordEdits) {
        HWND edit = GetDlgItem(dialog, id);
        SendMessageW(edit, EM_SETPASSWORDCHAR, show ? 0 : asked->hiddenChar, 0);
        SetInputMethod(edit, show);
        InvalidateRect(edit, nullptr, TRUE);
    }
}

static BOOL InitPasswordDialog(HWND dialog, PasswordAsked* asked)
{
    SetWindowLongPtrW(dialog, DWLP_USER, (LONG_PTR)asked);
    SendMessageW(dialog, WM_SETICON, ICON_BIG, (LPARAM)app.appIcon);
    EnumChildWindows(dialog, SetChildFont, 0);
    SetTextFromTable(dialog, IDS_PW_TITLE);
    for (const auto& c : kControlTexts) SetTextFromTable(GetDlgItem(dialog, c.control), c.text);
    for (int id : kPasswordEdits) {
        SendDlgItemMessageW(dialog, id, EM_LIMITTEXT, kPasswordLimit, 0);
        SetInputMethod(GetDlgItem(dialog, id), false);
    }
    asked->hiddenChar = (WCHAR)SendDlgItemMessageW(dialog, IDC_PW_FIRST, EM_GETPASSWORDCHAR, 0, 0);

    // ZIP chooses its encryption, 7z whether the names are encrypted too.
    const bool zip = asked->format == 1;
    for (int id : kZipChoices) ShowWindow(GetDlgItem(dialog, id), zip ? SW_SHOW : SW_HIDE);
    ShowWindow(GetDlgItem(dialog, IDC_PW_NAMES), zip ? SW_HIDE : SW_SHOW);
    CheckRadioButton(dialog, IDC_PW_AES, IDC_PW_ZIPCRYPTO, IDC_PW_AES);
    CheckDlgButton(dialog, IDC_PW_NAMES, BST_CHECKED);
    if (!zip) CloseUpBelowNames(dialog);

    PlaceOverMainWindow(dialog);
    SetFocus(GetDlgItem(dialog, IDC_PW_FIRST));
    return FALSE;
}

// Overwrites what the edits hold in their own memory before it goes: the
// same number of other characters first, so that the text is replaced in
// place, then nothing, and no undo.
static void WipeEdits(HWND dialog)
{
    WCHAR filler[kPasswordLimit + 1];
    for (int id : kPasswordEdits) {
        HWND edit = GetDlgItem(dialog, id);
        int n = GetWindowTextLengthW(edit);
        if (n > kPasswordLimit) n = kPasswordLimit;
        for (int i = 0; i < n; ++i) filler[i] = L'*';
        filler[n] = 0;
        SetWindowTextW(edit, filler);
        SetWindowTextW(edit, L"");
        SendMessageW(edit, EM_EMPTYUNDOBUFFER, 0, 0);
    }
}

// OK: the dialog ends with the password when it can be used; otherwise it
// says why and the first edit takes the focus again.
static void Accept(HWND dialog, PasswordAsked* asked)
{
    WCHAR first[kPasswordLimit + 1], second[kPasswordLimit + 1];
    GetDlgItemTextW(dialog, IDC_PW_FIRST, first, kPasswordLimit + 1);
    GetDlgItemTextW(dialog, IDC_PW_SECOND, second, kPasswordLimit + 1);
    const UINT problem = PasswordProblem(first, second, asked->utf8);
    if (problem) {
        SecureZeroMemory(first, sizeof first);
        SecureZeroMemory(second, sizeof second);
        SetTextFromTable(GetDlgItem(dialog, IDC_PW_PROBLEM), problem);
        MessageBeep(MB_ICONWARNING);
        HWND edit = GetDlgItem(dialog, IDC_PW_FIRST);
        SetFocus(edit);
        SendMessageW(edit, EM_SETSEL, 0, -1);
        return;
    }
    JobPassword* password = asked->password;
    memcpy(password->text, first, sizeof first);
    password->zipCrypto = IsDlgButtonChecked(dialog, IDC_PW_ZIPCRYPTO) == BST_CHECKED;
    password->encryptNames = IsDlgButtonChecked(dialog, IDC_PW_NAMES) == BST_CHECKED;
    SecureZeroMemory(first, sizeof first);
    SecureZeroMemory(second, sizeof second);
    WipeEdits(dialog);
    EndDialog(dialog, 1);
}

static INT_PTR CALLBACK PasswordDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    PasswordAsked* asked = (PasswordAsked*)GetWindowLongPtrW(dialog, DWLP_USER);
    switch (message) {
    case WM_INITDIALOG: return InitPasswordDialog(dialog, (PasswordAsked*)lParam);
    case WM_COMMAND:
        if (!asked) return FALSE;
        switch (LOWORD(wParam)) {
        case IDOK: Accept(dialog, asked); return TRUE;
        case IDCANCEL:
            WipeEdits(dialog);
            EndDialog(dialog, 0);
            return TRUE;
        case IDC_PW_SHOW: ShowCharacters(dialog, asked); return TRUE;
        case IDC_PW_FIRST:
        case IDC_PW_SECOND:
            // A change takes the old reason away.
            if (HIWORD(wParam) == EN_CHANGE) SetDlgItemTextW(dialog, IDC_PW_PROBLEM, L"");
            return TRUE;
        default: return FALSE;
        }
    // F1: the page on password archives.
    case WM_HELP: OpenHelpPage("passwords.html"); return TRUE;
    default: return FALSE;
    }
}

int AskPassword(JobPassword* password, int format, bool utf8)
{
    PasswordAsked asked = { password, format, utf8, 0 };
    password->text[0] = 0;
    const INT_PTR result = DialogBoxParamW(app.hInstance, MAKEINTRESOURCEW(IDD_PASSWORD), app.mainWindow,
                                           PasswordDialogProc, (LPARAM)&asked);
    if (result != 1) {
        password->Wipe();
        return 0;
    }
    return 1;
}
