// The question dialog (template 110) and the result dialog (template 111):
// placement over the main window's lower edge, answers, icon and beep.
#include "ui/question.h"
#include "ui/dispatch.h"
#include "ui/mainwindow.h"
#include "ui/resource.h"
#include "app/appstate.h"
#include "util/pathtext.h"
#include "util/widepath.h"
#include <string.h>

enum { kAnswerTextSize = 64, kFirstSystemIcon = 32512 };

// What the question dialog is created with: the text to show and the buttons and icon.
struct QuestionShown {
    const char* text;
    const QuestionSpec* asked;
    const wchar_t* wideText;   // instead of text, in a dialog opened as a Unicode one
};

// ---- ShowQuestion ------------------------------------------------------------

int FormatQuestionText(char* out, uint32_t messageId, uintptr_t argument)
{
    out[0] = 0;
    if (!argument) {
        LoadStringA(app.hInstance, messageId, out, kMessageSize);
        return (int)strlen(out);
    }
    char format[kPathSize];
    format[0] = 0;
    LoadStringA(app.hInstance, messageId, format, sizeof format);
    return wsprintfA(out, format, argument);
}

int FormatQuestionTextW(wchar_t* out, uint32_t messageId, const wchar_t* argument)
{
    out[0] = 0;
    wchar_t format[kPathSize];
    format[0] = 0;
    LoadStringW(app.hInstance, messageId, format, kPathSize);
    if (!argument) return lstrlenW(lstrcpynW(out, format, kMessageSize));
    return wsprintfW(out, format, argument);
}

int ShowQuestionText(const char* text, const QuestionSpec& asked)
{
    if (asked.icon == QuestionIcon::None) return 0;
    QuestionShown shown = { text, &asked, nullptr };
    return (int)DialogBoxParamA(app.hInstance, MAKEINTRESOURCEA(IDD_QUESTION), app.mainWindow,
                                QuestionDialogProc, (LPARAM)&shown);
}

int ShowQuestionTextW(const wchar_t* text, const QuestionSpec& asked)
{
    if (asked.icon == QuestionIcon::None) return 0;
    QuestionShown shown = { nullptr, &asked, text };
    return (int)DialogBoxParamW(app.hInstance, MAKEINTRESOURCEW(IDD_QUESTION), app.mainWindow,
                                QuestionDialogProc, (LPARAM)&shown);
}

int ShowQuestion(const QuestionSpec& asked)
{
    char text[kMessageSize];
    if (asked.wideArgument && asked.argument) {
        // A real name that CP932 holds makes exactly the CP932 question;
        // only a name CP932 lacks needs the Unicode dialog to be shown.
        const wchar_t* real = (const wchar_t*)asked.argument;
        char bytes[2 * kMessageSize];
        if (WideToCp932(real, -1, bytes, sizeof bytes) < 0) {
            wchar_t wide[kMessageSize];
            FormatQuestionTextW(wide, asked.messageId, real);
            return ShowQuestionTextW(wide, asked);
        }
        FormatQuestionText(text, asked.messageId, (uintptr_t)bytes);
        return ShowQuestionText(text, asked);
    }
    FormatQuestionText(text, asked.messageId, asked.argument);
    return ShowQuestionText(text, asked);
}

// ---- Layout helpers -------------------------------------------------------------

// A control's rectangle in the dialog's client coordinates.
static RECT ControlRect(HWND dialog, int id)
{
    RECT r = {};
    HWND control = GetDlgItem(dialog, id);
    if (control && GetWindowRect(control, &r)) MapWindowPoints(nullptr, dialog, (POINT*)&r, 2);
    return r;
}

// Widens a control by d pixels (position and height unchanged); with hide,
// the same call hides it.
static void WidenControl(HWND dialog, int id, int d, bool hide)
{
    HWND control = GetDlgItem(dialog, id);
    if (!control) return;
    RECT r = ControlRect(dialog, id);
    SetWindowPos(control, nullptr, 0, 0, r.right - r.left + d, r.bottom - r.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | (hide ? SWP_HIDEWINDOW : 0));
}

static void MoveControl(HWND control, int dx, int dy)
{
    RECT r;
    HWND dialog = GetParent(control);
    GetWindowRect(control, &r);
    MapWindowPoints(nullptr, dialog, (POINT*)&r, 2);
    SetWindowPos(control, nullptr, r.left + dx, r.top + dy, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// Height in pixels that the message needs in the static at its present width,
// measured as the static draws it (centred, word-wrapped, no prefix).
static int MessageHeight(HWND message, const char* text, const wchar_t* wideText)
{
    RECT client;
    GetClientRect(message, &client);
    HDC dc = GetDC(message);
    if (!dc) return 0;
    HGDIOBJ old = SelectObject(dc, (HFONT)SendMessageA(message, WM_GETFONT, 0, 0));
    RECT r = { 0, 0, client.right, 0 };
    const UINT format = DT_CALCRECT | DT_WORDBREAK | DT_CENTER | DT_NOPREFIX | DT_EXPANDTABS;
    if (wideText) DrawTextW(dc, wideText, -1, &r, format);
    else DrawTextA(dc, text, -1, &r, format);
    SelectObject(dc, old);
    ReleaseDC(message, dc);
    return r.bottom - r.top;
}

// A long message (a formatted path can make it several hundred bytes) would
// run under the buttons or past the static's lower edge. When the text needs
// more room than the space above the topmost visible button, the static grows
// by the difference and the buttons and the dialog's lower part move down by
// it; the dialog grows upwards, so its lower edge stays where it was placed.
static void FitMessage(HWND dialog, const char* text, const wchar_t* wideText)
{
    HWND message = GetDlgItem(dialog, IDC_MESSAGE);
    RECT field = ControlRect(dialog, IDC_MESSAGE);
    int limit = field.bottom;
    for (int id = IDC_ANSWER0; id <= IDC_ANSWER2; ++id) {
        HWND button = GetDlgItem(dialog, id);
        if (!button || !(GetWindowLongA(button, GWL_STYLE) & WS_VISIBLE)) continue;
        RECT b = ControlRect(dialog, id);
        if (b.top > field.top && b.top < limit) limit = b.top;
    }
    int extra = MessageHeight(message, text, wideText) - (limit - field.top);
    if (extra <= 0) return;
    SetWindowPos(message, nullptr, 0, 0, field.right - field.left, field.bottom - field.top + extra,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    for (int id = IDC_ANSWER0; id <= IDC_ANSWER2; ++id)
        if (HWND button = GetDlgItem(dialog, id)) MoveControl(button, 0, extra);
    RECT d;
    GetWindowRect(dialog, &d);
    SetWindowPos(dialog, nullptr, d.left, d.top - extra, d.right - d.left, d.bottom - d.top + extra,
                 SWP_NOZORDER | SWP_NOACTIVATE);
}

// The dialog whole inside the work area of the main window's monitor: a
// main window near the top of the screen, a tall message or a high DPI
// would otherwise put the title bar above the screen or the buttons below it.
static void KeepInWorkArea(HWND dialog)
{
    MONITORINFO monitor = {};
    monitor.cbSize = sizeof monitor;
    HMONITOR m = MonitorFromWindow(app.mainWindow ? app.mainWindow : dialog, MONITOR_DEFAULTTONEAREST);
    if (!m || !GetMonitorInfoA(m, &monitor)) return;
    const RECT& work = monitor.rcWork;
    RECT d;
    GetWindowRect(dialog, &d);
    int width = d.right - d.left, height = d.bottom - d.top;
    if (width > work.right - work.left) width = work.right - work.left;
    if (height > work.bottom - work.top) height = work.bottom - work.top;
    int left = d.left, top = d.top;
    if (left + width > work.right) left = work.right - width;
    if (left < work.left) left = work.left;
    if (top + height > work.bottom) top = work.bottom - height;
    if (top < work.top) top = work.top;
    if (left != d.left || top != d.top || width != d.right - d.left || height != d.bottom - d.top)
        SetWindowPos(dialog, nullptr, left, top, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

// ---- The dialog procedure ---------------------------------------------------------

static bool IsResultDialog(HWND dialog) { return GetDlgItem(dialog, IDC_RESULT_TEXT) != nullptr; }

// Both templates: icon, caption, font, and the place over the lower edge of
// the main window, as wide as the main window but never narrower than the
// template (D is the change of width: at a high DPI the template, in dialog
// units, may be wider than the main window, and its controls must not
// shrink), and inside the work area.
static BOOL InitDialog(HWND dialog, LPARAM parameter)
{
    SendMessageA(dialog, WM_SETICON, ICON_BIG, (LPARAM)app.appIcon);
    SetWindowTextA(dialog, app.title);
    EnumChildWindows(dialog, SetChildFont, 0);

    RECT former;
    GetWindowRect(dialog, &former);
    const int32_t* main = app.settings.windowRect;
    const int f = app.frameInsetX;
    const int height = former.bottom - former.top;
    int width = main[2] - main[0] - 2 * f;
    if (width < former.right - former.left) width = former.right - former.left;
    const int d = width - (former.right - former.left);
    SetWindowPos(dialog, nullptr, main[0] + f, main[3] - f - height, width, height,
                 SWP_NOZORDER | SWP_NOACTIVATE);

    HWND focus;
    if (!IsResultDialog(dialog)) {
        const QuestionShown* shown = (const QuestionShown*)parameter;
        const QuestionSpec* asked = shown->asked;
        WidenControl(dialog, IDC_MESSAGE, d, false);
        if (shown->wideText) SetDlgItemTextW(dialog, IDC_MESSAGE, shown->wideText);
        else SetDlgItemTextA(dialog, IDC_MESSAGE, shown->text);
        for (int k = 0; k < 3; ++k) {
            const int32_t field = asked->answerText[k];
            WidenControl(dialog, IDC_ANSWER0 + k, d, field == kHiddenButton);
            if (field > 0) {
                char text[kAnswerTextSize];
                text[0] = 0;
                LoadStringA(app.hInstance, (UINT)field, text, sizeof text);
                SetDlgItemTextA(dialog, IDC_ANSWER0 + k, text);
            }
        }
        FitMessage(dialog, shown->text, shown->wideText);
        // The dialog keeps its icon kind for painting.
        const int32_t icon = (int32_t)asked->icon;
        SetWindowLongPtrA(dialog, GWLP_USERDATA, icon);
        MessageBeep((UINT)icon << 4);
        focus = GetNextDlgTabItem(dialog, nullptr, FALSE);
    } else {
        WidenControl(dialog, IDC_RESULT_TEXT, d, false);
        if (HWND icon = GetDlgItem(dialog, IDC_RESULT_ICON)) {
            // The failed job's template: the system's warning icon, and a beep of its kind.
            SendMessageA(icon, STM_SETICON, (WPARAM)LoadIconA(nullptr, IDI_WARNING), 0);
            WidenControl(dialog, IDC_RESULT_HEADING, d, false);
            MessageBeep(MB_ICONEXCLAMATION);
        }
        if (parameter && IsWindowUnicode(dialog)) {
            // Opened as a Unicode dialog on a UTF-8 output, given as UTF-16
            // with its line breaks expanded: the edit shows the real names.
            SetDlgItemTextW(dialog, IDC_RESULT_TEXT, (const wchar_t*)parameter);
        } else if (parameter) {
            char* text = (char*)parameter;
            ExpandLineBreaks(text);
            SetDlgItemTextA(dialog, IDC_RESULT_TEXT, text);
        }
        focus = GetDlgItem(dialog, IDC_RESULT_OK);
        if (focus) MoveControl(focus, d, 0);
    }
    KeepInWorkArea(dialog);
    if (focus) CursorToCentre(focus);
    return TRUE;
}

// Question dialog: buttons 121, 122, 123 answer 0, 1, 2; IDCANCEL (Esc, the
// close box) answers 3; IDOK, which Enter sends when no button has the
// focus, is the default button 121. Result dialog: "O K" (IDCANCEL) gives 0,
// "結果をコピー" 1. Every other command, such as an edit notification, is ignored.
static void Command(HWND dialog, WPARAM command)
{
    if (IsResultDialog(dialog)) {
        if (command == IDC_RESULT_OK) EndDialog(dialog, 0);
        else if (command == IDC_RESULT_COPY) EndDialog(dialog, 1);
        return;
    }
    if (command == IDCANCEL) EndDialog(dialog, 3);
    else if (command == IDOK) EndDialog(dialog, 0);
    else if (command >= IDC_ANSWER0 && command <= IDC_ANSWER2) EndDialog(dialog, (INT_PTR)(command - IDC_ANSWER0));
}

// The right button presses a button as the left one does, and tells the job
// runner through rightClickLevel: 1 for a question's answer, 2 for the result dialog.
static void RightButton(HWND dialog, HWND child)
{
    if (!child || child == dialog || GetParent(child) != dialog) return;
    int id = GetDlgCtrlID(child);
    if (id >= IDC_ANSWER0 && id <= IDC_ANSWER2) app.rightClickLevel = 1;
    else if (id == IDC_RESULT_OK || id == IDC_RESULT_COPY) app.rightClickLevel = 2;
    else return;
    PostMessageA(dialog, WM_COMMAND, (WPARAM)id, 0);
}

static void PaintIcon(HWND dialog)
{
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(dialog, &paint);
    const LONG_PTR kind = GetWindowLongPtrA(dialog, GWLP_USERDATA);
    if (dc && kind >= 1 && kind <= 4) {
        HICON icon = LoadIconA(nullptr, MAKEINTRESOURCEA(kFirstSystemIcon + kind));
        if (icon) DrawIcon(dc, 6, 16, icon);
    }
    EndPaint(dialog, &paint);
}

INT_PTR CALLBACK QuestionDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_INITDIALOG: return InitDialog(dialog, lParam);
    case WM_COMMAND: Command(dialog, wParam); return TRUE;
    case WM_CONTEXTMENU: RightButton(dialog, (HWND)wParam); return TRUE;
    // F1: the result dialog's page is the one on failed jobs.
    case WM_HELP: OpenHelpPage(IsResultDialog(dialog) ? "trouble.html" : "actions.html"); return TRUE;
    case WM_PAINT:
        if (IsResultDialog(dialog)) return FALSE;
        PaintIcon(dialog);
        return FALSE;
    default: return FALSE;
    }
}
