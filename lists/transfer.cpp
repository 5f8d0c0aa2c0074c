// Entry text transfer: the entries of the list or a history as a CR LF text
// block (to the clipboard or a caller), and a text cut into lines back into
// them.
#include "lists/transfer.h"
#include "app/appstate.h"
#include "lists/filelist.h"
#include "lists/historycombo.h"
#include "lists/entries.h"
#include "util/pathtext.h"
#include "workfile/workformat.h"
#include <string.h>
#include <wchar.h>

// Item i of the list or of the active history by its real text; 0 or less
// when there is none that fits a path.
static int ReadRealItem(bool list, int i, WCHAR* real)
{
    if (list) return ReadEntryW(i, real);
    HWND combo = app.combo[app.activeCombo];
    const LRESULT length = SendMessageW(combo, CB_GETLBTEXTLEN, (WPARAM)i, 0);
    if (length <= 0 || length >= kWidePathSize) return 0;
    real[0] = 0;
    return (int)SendMessageW(combo, CB_GETLBTEXT, (WPARAM)i, (LPARAM)real);
}

HGLOBAL JoinRealEntries(int selectedOnly, int* units, int* allFit)
{
    *units = 0;
    *allFit = 1;
    const bool list = app.activeCombo < 0;
    if (!list && (app.activeCombo > 1 || selectedOnly)) return nullptr;
    HWND source = list ? app.fileList : app.combo[app.activeCombo];
    const int count = list ? app.listCount : (int)SendMessageW(source, CB_GETCOUNT, 0, 0);
    const UINT lengthMessage = list ? LB_GETTEXTLEN : CB_GETLBTEXTLEN;
    size_t size = 0;
    for (int i = 0; i < count; ++i) {
        if (selectedOnly && SendMessageA(app.fileList, LB_GETSEL, (WPARAM)i, 0) <= 0) continue;
        LRESULT length = SendMessageW(source, lengthMessage, (WPARAM)i, 0);
        if (length > 0) size += (size_t)length + 2;
    }
    if (size == 0) return nullptr;
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, (size + 1) * sizeof(WCHAR));
    if (!block) return nullptr;
    WCHAR* start = (WCHAR*)GlobalLock(block);
    if (!start) { GlobalFree(block); return nullptr; }
    WCHAR* p = start;
    for (int i = 0; i < count; ++i) {
        if (selectedOnly && SendMessageA(app.fileList, LB_GETSEL, (WPARAM)i, 0) <= 0) continue;
        WCHAR real[kWidePathSize];
        const int n = ReadRealItem(list, i, real);
        if (n <= 0 || (size_t)(p - start) + (size_t)n + 2 > size) continue;
        if (!FitsCp932(real, n)) *allFit = 0;
        memcpy(p, real, (size_t)n * sizeof(WCHAR));
        p += n;
        *p++ = L'\r';
        *p++ = L'\n';
    }
    const size_t used = (size_t)(p - start);
    if (used) p[-2] = 0;
    else start[0] = 0;
    GlobalUnlock(block);
    if (used < 2) { GlobalFree(block); return nullptr; }
    *units = (int)(used - 2);
    return block;
}

int CopyEntries(int selectedOnly, HGLOBAL* out)
{
    if (!out && app.activeCombo <= 1) {
        // Entries (or history texts) with names CP932 cannot hold go to the
        // clipboard as Unicode text, with their real names; CP932 readers
        // get the text the system makes of it.
        int units = 0, allFit = 1;
        HGLOBAL real = JoinRealEntries(selectedOnly, &units, &allFit);
        if (real && !allFit) {
            if (!OpenClipboard(app.mainWindow)) { GlobalFree(real); return 0; }
            EmptyClipboard();
            if (!SetClipboardData(CF_UNICODETEXT, real)) GlobalFree(real);
            CloseClipboard();
            return 0;
        }
        if (real) GlobalFree(real);
    }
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

// The clipboard's Unicode text followed by two zero units; none when there is
// no such text.
static HGLOBAL ReadClipboardText()
{
    if (!IsClipboardFormatAvailable(CF_UNICODETEXT) || !OpenClipboard(app.mainWindow)) return nullptr;
    HGLOBAL block = nullptr;
    HANDLE data = GetClipboardData(CF_UNICODETEXT);
    const WCHAR* wide = data ? (const WCHAR*)GlobalLock(data) : nullptr;
    if (wide) {
        const size_t limit = GlobalSize(data) / sizeof(WCHAR);
        size_t n = 0;
        while (n < limit && wide[n]) ++n;
        block = GlobalAlloc(GMEM_FIXED, (n + 2) * sizeof(WCHAR));
        if (block) {
            WCHAR* text = (WCHAR*)block;
            memcpy(text, wide, n * sizeof(WCHAR));
            text[n] = 0;
            text[n + 1] = 0;
        }
        GlobalUnlock(data);
    }
    CloseClipboard();
    return block;
}

// A CP932 text block as UTF-16, followed by two zero units; the given block is freed.
static HGLOBAL WidenBlock(HGLOBAL block)
{
    const size_t size = GlobalSize(block);
    const char* text = (const char*)GlobalLock(block);
    HGLOBAL wide = nullptr;
    if (text) {
        size_t n = 0;
        while (n < size && text[n]) ++n;
        const int units = n ? MultiByteToWideChar(CP_ACP, 0, text, (int)n, nullptr, 0) : 0;
        wide = GlobalAlloc(GMEM_FIXED, ((size_t)units + 2) * sizeof(WCHAR));
        if (wide) {
            WCHAR* to = (WCHAR*)wide;
            if (units) MultiByteToWideChar(CP_ACP, 0, text, (int)n, to, units);
            to[units] = 0;
            to[units + 1] = 0;
        }
        GlobalUnlock(block);
    }
    GlobalFree(block);
    return wide;
}

// The first units of a line that an entry may hold: 259, never half a surrogate pair.
static size_t EntryUnits(const WCHAR* line, size_t n)
{
    size_t k = n < (size_t)kPathLimit ? n : (size_t)kPathLimit;
    if (k < n && line[k - 1] >= 0xD800 && line[k - 1] <= 0xDBFF) --k;
    return k;
}

// The CP932 text of a line that CP932 holds, cut to 259 bytes at a character
// boundary; 0 when the line has a character CP932 lacks.
static int Cp932Line(const WCHAR* line, size_t n, char* text)
{
    char bytes[2 * kWidePathSize + 1];
    if (WideToCp932(line, (int)EntryUnits(line, n), bytes, sizeof bytes) < 0) return 0;
    const size_t k = FitTextLength(bytes, strlen(bytes), kPathSize - 1);
    memcpy(text, bytes, k);
    text[k] = 0;
    return 1;
}

// One line to the list at index (-1: the end). A line that CP932 holds is
// taken as a CP932 path (its short names of names CP932 lacks are shown
// long); any other keeps its real name. Either is cut to what an entry holds.
static int PasteLineToList(const WCHAR* line, size_t n, int index)
{
    char text[kPathSize];
    if (Cp932Line(line, n, text)) return text[0] ? AddEntryA(text, index) : -1;
    WCHAR real[kWidePathSize];
    const size_t k = EntryUnits(line, n);
    memcpy(real, line, k * sizeof(WCHAR));
    real[k] = 0;
    return AddEntryW(real, index);
}

// One line to a history: a line CP932 holds goes in as its CP932 text, cut
// as before; any other by its real text.
static void PasteLineToHistory(int target, const WCHAR* line, size_t n)
{
    char text[kPathSize];
    if (!Cp932Line(line, n, text)) {
        WCHAR real[kWidePathSize];
        if (n >= kWidePathSize) return;
        memcpy(real, line, n * sizeof(WCHAR));
        real[n] = 0;
        AddToHistoryW(target, real);
        return;
    }
    AddToHistory(target, text);
}

void PasteEntries(HGLOBAL text)
{
    HGLOBAL block = text ? WidenBlock(text) : ReadClipboardText();
    if (block) PasteWideEntries(block);
}

void PasteWideEntries(HGLOBAL block)
{
    int target = app.activeCombo;
    if (target > 1) { GlobalFree(block); return; }
    // The block's own size bounds the walk, whatever its last units are.
    size_t size = GlobalSize(block) / sizeof(WCHAR);
    const WCHAR* start = (const WCHAR*)GlobalLock(block);
    if (!start) { GlobalFree(block); return; }

    int index = -1;
    WCHAR savedEdit[kPathSize];   // a combo edit's text, put back after the paste
    if (target >= 0) {
        savedEdit[0] = 0;
        GetWindowTextW(app.comboEdit[target], savedEdit, kPathSize);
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
        const WCHAR* lf = (const WCHAR*)wmemchr(start + s, L'\n', end - s);
        size_t e = lf ? (size_t)(lf - start) : end;
        size_t n = e - s;
        if (lf && n && start[e - 1] == L'\r') --n;
        if (target >= 0) {
            PasteLineToHistory(target, start + s, n);
        } else if (n) {
            const int at = PasteLineToList(start + s, n, index);
            if (index >= 0 && at >= 0) ++index;
        }
        if (!lf) break;
        s = e + 1;
    }

    GlobalUnlock(block);
    GlobalFree(block);
    if (target < 0) RefreshList();
    else SetWindowTextW(app.comboEdit[target], savedEdit);
}
