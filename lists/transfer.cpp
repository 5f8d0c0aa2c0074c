// Entry text transfer: the entries of the list or a history as a CR LF text
// block (to the clipboard or a caller), and a text cut into lines back into
// them.
#include "lists/transfer.h"
#include "app/appstate.h"
#include "lists/filelist.h"
#include "lists/historycombo.h"
#include "workfile/workformat.h"
#include <string.h>

int CopyEntries(int selectedOnly, HGLOBAL* out)
{
    if (out) *out = nullptr;
    int list = app.activeCombo < 0;
    if (!list && app.activeCombo > 1) return 0;
    HWND source = list ? app.fileList : app.combo[app.activeCombo];
    UINT lengthMessage = list ? LB_GETTEXTLEN : CB_GETLBTEXTLEN;
    UINT textMessage = list ? LB_GETTEXT : CB_GETLBTEXT;
    int count = list ? app.listCount : (int)SendMessageA(source, CB_GETCOUNT, 0, 0);
    if (count <= 0) return 0;
    // A combo has no selected entries: with selectedOnly nothing of it is chosen.
    if (selectedOnly && !list) return 0;

    size_t size = 0;
    for (int i = 0; i < count; ++i) {
        if (selectedOnly && SendMessageA(source, LB_GETSEL, (WPARAM)i, 0) <= 0) continue;
        LRESULT length = SendMessageA(source, lengthMessage, (WPARAM)i, 0);
        if (length > 0) size += (size_t)length + 2;
    }
    if (size == 0) return 0;
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, size);
    if (!block) return 0;
    char* start = (char*)GlobalLock(block);
    if (!start) { GlobalFree(block); return 0; }

    // Each entry is read straight into its place; the room counted above
    // bounds every read.
    char* p = start;
    size_t room = size;
    for (int i = 0; i < count; ++i) {
        if (selectedOnly && SendMessageA(source, LB_GETSEL, (WPARAM)i, 0) <= 0) continue;
        LRESULT length = SendMessageA(source, lengthMessage, (WPARAM)i, 0);
        if (length <= 0) continue;
        if ((size_t)length + 2 > room) break;
        LRESULT got = SendMessageA(source, textMessage, (WPARAM)i, (LPARAM)p);
        if (got < 0) got = 0;
        if (got > length) got = length;
        p += got;
        *p++ = '\r';
        *p++ = '\n';
        room -= (size_t)got + 2;
    }
    size_t used = (size_t)(p - start);
    if (used) p[-2] = 0;
    else start[0] = 0;
    GlobalUnlock(block);
    if (used < 2) { GlobalFree(block); return 0; }

    if (out) {
        *out = block;
        return (int)(used - 2);
    }
    if (!OpenClipboard(app.mainWindow)) {
        GlobalFree(block);
        return 0;
    }
    if (IsClipboardFormatAvailable(CF_TEXT)) EmptyClipboard();
    if (!SetClipboardData(CF_TEXT, block)) GlobalFree(block);
    CloseClipboard();
    return 0;
}

// The clipboard's Unicode text in the ANSI code page, followed by two zero
// bytes; none when there is no such text.
static HGLOBAL ReadClipboardText()
{
    if (!IsClipboardFormatAvailable(CF_UNICODETEXT) || !OpenClipboard(app.mainWindow)) return nullptr;
    HGLOBAL block = nullptr;
    HANDLE data = GetClipboardData(CF_UNICODETEXT);
    const WCHAR* wide = data ? (const WCHAR*)GlobalLock(data) : nullptr;
    if (wide) {
        int n = WideCharToMultiByte(CP_ACP, 0, wide, -1, nullptr, 0, nullptr, nullptr);
        if (n > 0) block = GlobalAlloc(GMEM_FIXED, (SIZE_T)n + 2);
        if (block) {
            char* text = (char*)block;
            if (WideCharToMultiByte(CP_ACP, 0, wide, -1, text, n, nullptr, nullptr) == 0) {
                GlobalFree(block);
                block = nullptr;
            } else {
                text[n] = 0;
                text[n + 1] = 0;
            }
        }
        GlobalUnlock(data);
    }
    CloseClipboard();
    return block;
}

void PasteEntries(HGLOBAL text)
{
    HGLOBAL block = text ? text : ReadClipboardText();
    if (!block) return;
    int target = app.activeCombo;
    if (target > 1) { GlobalFree(block); return; }
    // The block's own size bounds the walk, whatever its last bytes are.
    size_t size = GlobalSize(block);
    const char* start = (const char*)GlobalLock(block);
    if (!start) { GlobalFree(block); return; }

    int index = -1;
    char savedEdit[kPathSize];   // a combo edit's text, put back after the paste
    if (target >= 0) {
        savedEdit[0] = 0;
        GetWindowTextA(app.comboEdit[target], savedEdit, sizeof savedEdit);
        app.ctrlHeld = 0;
    } else if (app.popupContext != app.ctrlHeld) {
        LRESULT caret = SendMessageA(app.fileList, LB_GETCARETINDEX, 0, 0);
        index = (unsigned long)caret < 0x10000 ? (int)caret : -1;
    }

    // Lines end at LF (a CR before it belongs to the separator); the last one
    // at the zero. Lines longer than an entry may hold are cut to 259 bytes.
    size_t end = 0;
    while (end < size && start[end]) ++end;
    for (size_t s = 0; s <= end;) {
        const char* lf = (const char*)memchr(start + s, '\n', end - s);
        size_t e = lf ? (size_t)(lf - start) : end;
        size_t n = e - s;
        if (lf && n && start[e - 1] == '\r') --n;
        n = FitTextLength(start + s, n, kPathSize - 1);
        char line[kPathSize];
        memcpy(line, start + s, n);
        line[n] = 0;
        if (target >= 0) {
            AddToHistory(target, line);
        } else if (n) {
            LRESULT at = SendMessageA(app.fileList, LB_INSERTSTRING, (WPARAM)index, (LPARAM)line);
            if (index >= 0 && at >= 0) ++index;
        }
        if (!lf) break;
        s = e + 1;
    }

    GlobalUnlock(block);
    GlobalFree(block);
    if (target < 0) RefreshList();
    else SetWindowTextA(app.comboEdit[target], savedEdit);
}
