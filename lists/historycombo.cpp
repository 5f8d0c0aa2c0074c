// History combos: adding, deleting, sorting and clearing their entries, the
// drop-down notifications and the keys, clicks and drops in their edits.
#include "lists/historycombo.h"
#include "app/appstate.h"
#include "lists/filelist.h"
#include "ui/dispatch.h"
#include "ui/question.h"
#include "ui/resource.h"
#include "workfile/workformat.h"
#include <string.h>

// The argument of question 7 for each combo.
static const char* const kHistoryNames[2] = { "出力先", "選択拡張子" };

// The count of comboEditState lives in bits 28-31.
static const uint32_t kCountOne = 1u << 28;
static const uint32_t kSelectionMask = kCountOne - 1;

// The same rule for CP932 and UTF-16 texts: it looks at ASCII characters only.
template <typename Char>
static int Accepts(int combo, const Char* text)
{
    if (!text[0]) return 0;
    if (combo == 0) return (text[1] == ':' && text[2] == '\\') || (text[0] == '\\' && text[1] == '\\');
    return text[0] == '*' && (text[1] == 0 || text[1] == '.');
}

int AcceptsHistoryText(int combo, const char* text) { return Accepts(combo, text); }

// Adds (or with deleting removes) one text of at most 259 bytes. The combos
// are Unicode ones: they hold the real text, names CP932 lacks included.
static int ChangeHistory(int i, const wchar_t* text, bool deleting)
{
    if (!text[0]) return -1;
    if (!deleting && !Accepts(i, text)) {
        MessageBeep(MB_ICONEXCLAMATION);
        return -1;
    }

    HWND combo = app.combo[i];
    LRESULT found = SendMessageW(combo, CB_FINDSTRINGEXACT, (WPARAM)-1, (LPARAM)text);
    LRESULT count = SendMessageW(combo, CB_GETCOUNT, 0, 0);
    int newestOnTop = app.settings.options[NewestOnTop] != 0;
    if (found == CB_ERR) {
        if (deleting) {
            MessageBeep(MB_ICONERROR);
            return -1;
        }
        if (count >= kHistoryLimit)
            SendMessageW(combo, CB_DELETESTRING, newestOnTop ? kHistoryLimit - 1 : 0, 0);
    }

    LRESULT index;
    if (deleting) {
        SendMessageW(combo, CB_DELETESTRING, (WPARAM)found, 0);
        index = 0;
    } else if (newestOnTop ^ (app.ctrlHeld != 0)) {
        // Top mode: the text moves to (or arrives at) the top, in its own letter case.
        if (found != CB_ERR) SendMessageW(combo, CB_DELETESTRING, (WPARAM)found, 0);
        index = SendMessageW(combo, CB_INSERTSTRING, 0, (LPARAM)text) < 0 ? -1 : 0;
    } else {
        index = found != CB_ERR ? found : SendMessageW(combo, CB_ADDSTRING, 0, (LPARAM)text);
        if (index < 0) index = -1;
    }
    if (index < 0) return -1;
    SendMessageW(combo, CB_SETCURSEL, (WPARAM)index, 0);
    Sleep(9);
    return (int)index;
}

int AddToHistory(int combo, const char* text)
{
    if (combo < 0 || combo > 1) return -1;
    // A caller's text longer than an entry may hold is cut.
    char entry[kPathSize];
    const size_t length = FitTextLength(text, strlen(text), kPathSize - 1);
    memcpy(entry, text, length);
    entry[length] = 0;
    wchar_t wide[kPathSize];
    if (MultiByteToWideChar(CP_ACP, 0, entry, -1, wide, kPathSize) <= 0) wide[0] = 0;
    return ChangeHistory(combo, wide, false);
}

int AddToHistoryW(int combo, const wchar_t* text)
{
    if (combo < 0 || combo > 1) return -1;
    wchar_t entry[kPathSize];
    lstrcpynW(entry, text, kPathSize);
    return ChangeHistory(combo, entry, false);
}

// The text of combo i's edit, at most 259 units.
static void ReadEdit(int i, wchar_t* text)
{
    text[0] = 0;
    GetWindowTextW(app.comboEdit[i], text, kPathSize);
}

int AddEditToHistory(int combo)
{
    if (combo < 0 || combo > 1) return -1;
    wchar_t text[kPathSize];
    ReadEdit(combo, text);
    return ChangeHistory(combo, text, false);
}

int DeleteEditFromHistory(int combo)
{
    if (combo < 0 || combo > 1) return -1;
    wchar_t text[kPathSize];
    ReadEdit(combo, text);
    return ChangeHistory(combo, text, true);
}

// Entry `index` of a combo into a 260-unit buffer (empty when it would not fit).
static void HistoryText(HWND combo, int index, wchar_t* buffer)
{
    buffer[0] = 0;
    LRESULT length = SendMessageW(combo, CB_GETLBTEXTLEN, (WPARAM)index, 0);
    if (length > 0 && length < kPathSize) SendMessageW(combo, CB_GETLBTEXT, (WPARAM)index, (LPARAM)buffer);
}

void SortHistory(int descending)
{
    if (app.activeCombo < 0 || app.activeCombo > 1) return;
    HWND combo = app.combo[app.activeCombo];
    int n = (int)SendMessageA(combo, CB_GETCOUNT, 0, 0);
    if (n < 2) return;
    descending = descending ? 1 : 0;
    // A selection sort: ascending takes a strictly smaller entry, descending
    // a greater or equal one, so equal texts keep their order ascending and
    // come out reversed descending.
    wchar_t best[kPathSize], other[kPathSize];
    for (int i = 0; i < n; ++i) {
        int candidate = i;
        HistoryText(combo, i, best);
        for (int j = i + 1; j < n; ++j) {
            HistoryText(combo, j, other);
            int greater = lstrcmpiW(best, other) > 0;
            if (greater != descending) {
                candidate = j;
                memcpy(best, other, sizeof best);
            }
        }
        if (candidate != i) {
            SendMessageW(combo, CB_DELETESTRING, (WPARAM)candidate, 0);
            SendMessageW(combo, CB_INSERTSTRING, (WPARAM)i, (LPARAM)best);
        }
    }
    // The edit gets back the text it had when the history menu opened.
    SetWindowTextW(app.comboEdit[app.activeCombo], app.comboMenuText);
}

void ClearHistory()
{
    if (app.activeCombo < 0 || app.activeCombo > 1) return;
    int i = app.activeCombo;
    wchar_t kept[kPathSize];
    ReadEdit(i, kept);
    if (!app.ctrlHeld) {
        const QuestionSpec asked = MakeQuestion(IDS_CLEARHISTORY, QuestionIcon::Question)
                                       .Answers(IDS_CLEARALL, kHiddenButton, IDS_CANCEL)
                                       .With(kHistoryNames[i]);
        if (ShowQuestion(asked) != 0) return;
    }
    SendMessageW(app.combo[i], CB_RESETCONTENT, 0, 0);
    SetWindowTextW(app.comboEdit[i], kept);
}

int ComboEditNotify(int code)
{
    if (app.activeCombo < 0 || app.activeCombo > 1) return 0;
    HWND edit = app.comboEdit[app.activeCombo];
    switch (code) {
    case CBN_DROPDOWN:
        // The text and selection come back if the list is cancelled.
        app.comboEditState = ((uint32_t)SendMessageA(edit, EM_GETSEL, 0, 0) & kSelectionMask) | kCountOne;
        app.comboEditText[0] = 0;
        GetWindowTextW(edit, app.comboEditText, kPathSize);
        return 1;
    case CBN_SELENDOK:
        if (app.comboEditState >= 2 * kCountOne) return 1;
        if (app.shiftHeld) {
            // Becomes the character Esc with lParam 0: a deletion without a restore.
            PostMessageA(edit, WM_KEYDOWN, VK_ESCAPE, 0);
        } else {
            app.comboEditState = 0;
            PostMessageA(app.mainWindow, WM_COMMAND, IDM_COMBO_ADD, 0);
        }
        return 1;
    case CBN_SELENDCANCEL:
        if (app.comboEditState >= kCountOne) {
            // The count stops at 15 instead of running into the selection bits.
            if (app.comboEditState < 15 * kCountOne) app.comboEditState += kCountOne;
            PostMessageA(app.mainWindow, WM_COMMAND, IDM_RESTORECOMBO, 0);
        }
        return 0;
    default:
        return 0;
    }
}

void RestoreComboEdit()
{
    if (app.activeCombo < 0 || app.activeCombo > 1) return;
    HWND edit = app.comboEdit[app.activeCombo];
    SetWindowTextW(edit, app.comboEditText);
    app.comboEditState &= kSelectionMask;
    SendMessageA(edit, EM_SETSEL, app.comboEditState & 0xFFFF, app.comboEditState >> 16);
}

LRESULT CALLBACK ComboEditSubclassProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    int i = window == app.filterEdit ? 1 : 0;
    switch (message) {
    case WM_SETFOCUS:
        app.lastFocus = window;
        break;
    case WM_KEYUP:
        if (wParam != VK_INSERT) break;
        // Releasing Insert adds the edit's text, like Enter.
        app.activeCombo = i;
        HandleCommand(IDM_COMBO_ADD);
        return 0;
    case WM_CHAR:
        app.activeCombo = i;
        if (wParam == 13) {
            HandleCommand(IDM_COMBO_ADD);
            return 0;
        }
        if (wParam == 27) {
            if (lParam != 0 && app.comboEditState < kCountOne) {
                // No drop-down has saved a text: the restore that follows
                // brings back what the edit holds before the deletion.
                app.comboEditState = (uint32_t)SendMessageA(window, EM_GETSEL, 0, 0) & kSelectionMask;
                app.comboEditText[0] = 0;
                GetWindowTextW(window, app.comboEditText, kPathSize);
            }
            DeleteEditFromHistory(i);
            if (lParam != 0) PostMessageA(app.mainWindow, WM_COMMAND, IDM_RESTORECOMBO, 0);
            return 0;
        }
        break;
    case WM_LBUTTONDBLCLK:
        AddEditToHistory(app.activeCombo);
        break;
    case WM_DROPFILES:
        app.activeCombo = i;
        AddDroppedFiles((HDROP)wParam, i);
        return 0;
    }
    return CallWindowProcW(app.comboEditProc, window, message, wParam, lParam);
}
