// Drives the common open and save dialogs and the folder browser from the
// test's own thread: when the dialog becomes active, a thread timer runs one
// step of a script per tick (the dialog's modal loop dispatches it), and the
// script reads what the dialog shows and types, selects and presses for the
// user. Under Wine the file-name box is the combo box cmb13 (there is no edt1).
#pragma once
#include "tests/support/testsupport.h"
#include <commdlg.h>
#include <dlgs.h>
#include <functional>
#include <string>
#include <vector>

struct DialogDriver {
    // One step per timer tick; a step returns false to be run again on the
    // next tick (for instance while the dialog is still navigating).
    std::vector<std::function<bool(HWND dialog)>> steps;
    int interval = 120;   // milliseconds between steps

    // What the dialog showed when it came up.
    HWND dialog = nullptr;
    std::string title;
    std::vector<std::string> fileTypes;   // descriptions in the file-type box (cmb1)
    std::string nameBox;                  // the file-name box
    std::string folder;                   // CDM_GETFOLDERPATH
    size_t next = 0;
    int ticks = 0;
    UINT_PTR timer = 0;

    // Arms the driver for the next dialog of this thread.
    void Arm()
    {
        current() = this;
        OnNextDialog(&DialogDriver::Activated, this);
    }

    static std::string Text(HWND window)
    {
        char buffer[1024] = "";
        if (window) GetWindowTextA(window, buffer, sizeof buffer);
        return buffer;
    }
    static std::string NameBox(HWND dialog)
    {
        HWND box = GetDlgItem(dialog, cmb13);
        if (!box) box = GetDlgItem(dialog, edt1);
        return Text(box);
    }
    // Types a text into the file-name box as keys would: the edit inside
    // the combo box gets the characters one by one.
    static void TypeName(HWND dialog, const std::string& text)
    {
        HWND box = GetDlgItem(dialog, cmb13);
        HWND edit = box ? (HWND)SendMessageA(box, CBEM_GETEDITCONTROL, 0, 0) : GetDlgItem(dialog, edt1);
        if (!edit) edit = box;
        SetWindowTextA(edit, "");
        for (unsigned char c : text) SendMessageA(edit, WM_CHAR, c, 0);
    }
    static void SetName(HWND dialog, const std::string& text)
    {
        SetDlgItemTextA(dialog, GetDlgItem(dialog, cmb13) ? cmb13 : edt1, text.c_str());
    }
    static void PressOk(HWND dialog) { PostMessageA(GetDlgItem(dialog, IDOK), BM_CLICK, 0, 0); }
    static void Cancel(HWND dialog) { PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0); }
    // Chooses file type k (0-based) as the user would in the type box.
    static void ChooseFileType(HWND dialog, int k)
    {
        HWND types = GetDlgItem(dialog, cmb1);
        SendMessageA(types, CB_SETCURSEL, k, 0);
        SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(cmb1, CBN_SELCHANGE), (LPARAM)types);
        SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(cmb1, CBN_SELENDOK), (LPARAM)types);
    }
    // The file list of the dialog (the shell view's list view).
    static HWND FileListView(HWND dialog)
    {
        HWND view = FindWindowExA(dialog, nullptr, "SHELLDLL_DefView", nullptr);
        return view ? FindWindowExA(view, nullptr, "SysListView32", nullptr) : nullptr;
    }
    // Selects the item named `name` in the dialog's file list; false when
    // the list does not show it (yet).
    static bool SelectListItem(HWND dialog, const std::string& name)
    {
        HWND list = FileListView(dialog);
        if (!list) return false;
        int n = (int)SendMessageA(list, LVM_GETITEMCOUNT, 0, 0);
        for (int i = 0; i < n; ++i) {
            char text[260] = "";
            LVITEMA item = {};
            item.iSubItem = 0;
            item.pszText = text;
            item.cchTextMax = sizeof text;
            SendMessageA(list, LVM_GETITEMTEXTA, i, (LPARAM)&item);
            if (lstrcmpiA(text, name.c_str()) != 0) continue;
            LVITEMA state = {};
            state.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
            state.state = LVIS_SELECTED | LVIS_FOCUSED;
            SendMessageA(list, LVM_SETITEMSTATE, i, (LPARAM)&state);
            return true;
        }
        return false;
    }
    static std::string FolderPath(HWND dialog)
    {
        char buffer[MAX_PATH] = "";
        if (IsWindowUnicode(dialog)) {
            // A Unicode dialog (the source files) answers in UTF-16.
            wchar_t wide[MAX_PATH] = L"";
            SendMessageW(dialog, CDM_GETFOLDERPATH, MAX_PATH, (LPARAM)wide);
            WideCharToMultiByte(CP_ACP, 0, wide, -1, buffer, sizeof buffer, nullptr, nullptr);
        } else {
            SendMessageA(dialog, CDM_GETFOLDERPATH, sizeof buffer, (LPARAM)buffer);
        }
        return buffer;
    }
    // A child window whose text contains `part` (static texts of a dialog).
    static std::string ChildTextContaining(HWND dialog, const std::string& part)
    {
        for (HWND child = GetWindow(dialog, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
            std::string text = Text(child);
            if (text.find(part) != std::string::npos) return text;
        }
        return std::string();
    }

private:
    static DialogDriver*& current()
    {
        static DialogDriver* driver = nullptr;
        return driver;
    }
    static void Activated(HWND dialog, void* data)
    {
        DialogDriver* d = (DialogDriver*)data;
        d->dialog = dialog;
        d->timer = SetTimer(nullptr, 0, d->interval, &DialogDriver::Tick);
    }
    static void CALLBACK Tick(HWND, UINT, UINT_PTR id, DWORD)
    {
        DialogDriver* d = current();
        if (!d || id != d->timer || !IsWindow(d->dialog) || ++d->ticks > 200) {
            KillTimer(nullptr, id);
            if (d && id == d->timer && IsWindow(d->dialog)) Cancel(d->dialog);   // a script that never ends
            return;
        }
        HWND dialog = d->dialog;
        if (d->ticks == 1) {
            d->title = Text(dialog);
            HWND types = GetDlgItem(dialog, cmb1);
            int n = types ? (int)SendMessageA(types, CB_GETCOUNT, 0, 0) : 0;
            for (int i = 0; i < n; ++i) {
                char text[260] = "";
                SendMessageA(types, CB_GETLBTEXT, i, (LPARAM)text);
                d->fileTypes.push_back(text);
            }
            d->nameBox = NameBox(dialog);
            d->folder = FolderPath(dialog);
        }
        if (d->next < d->steps.size()) {
            if (d->steps[d->next](dialog)) ++d->next;
        }
    }
};
