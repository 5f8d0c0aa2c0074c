// The file list: refresh, drops, keys, removal, caret moves, sorting and its subclass procedure.
#include "lists/filelist.h"
#include "lists/historycombo.h"
#include "lists/listtips.h"
#include "lists/transfer.h"
#include "workfile/worklist.h"
#include "ui/dispatch.h"
#include "ui/mainwindow.h"
#include "ui/question.h"
#include "ui/resource.h"
#include "app/appstate.h"
#include "util/pathtext.h"
#include "util/dropnames.h"
#include "lists/entries.h"
#include <wchar.h>
#include <string.h>

// Label texts that follow the extract bit of modeFlags: compress, extract.
static const char* const kDestLabelTexts[2] = { "圧縮先ファイル", "解凍先フォルダ-" };
static const char* const kListLabelTexts[2] = { "圧縮されるファイル", "解凍するファイル" };
static const char kCountFormat[] = "%u 個";
static const char kEmptyListText[] = "No List";

enum {
    kWildcardSize = 96,       // the filterCombo text used for a folder drop
    kBulkDeleteLimit = 64,    // more deletions than this rebuild the list in one pass
};

static LRESULT List(UINT message, WPARAM wParam = 0, LPARAM lParam = 0)
{
    return SendMessageA(app.fileList, message, wParam, lParam);
}

static bool IsSelected(int index) { return List(LB_GETSEL, (WPARAM)index) > 0; }

// Bulk changes switch the list's drawing off, so that the list box does not
// update its scroll bars and repaint for every single entry.
static void HoldRedraw(bool hold)
{
    List(WM_SETREDRAW, hold ? FALSE : TRUE);
    if (!hold) InvalidateRect(app.fileList, nullptr, TRUE);
}

// ---- RefreshList -------------------------------------------------------------------

// The labels and the action button follow modeFlags.
void RefreshLabels()
{
    const int extract = (app.settings.modeFlags & kModeExtract) ? 1 : 0;
    SetWindowTextA(app.destLabel, kDestLabelTexts[extract]);
    SetWindowTextA(app.listLabel, kListLabelTexts[extract]);
    const uint32_t action = app.settings.modeFlags / kModeExtract;   // 0 compress, 1 extract, 2 self-extracting
    if (action < 3) SetWindowTextA(app.actionButton, kActionTexts[action]);
}

// Clears destEdit when it still shows the default the program filled in for
// an earlier job; a destination the user typed or picked stays.
static void ForgetProgramDestination()
{
    if (!app.programDestination[0]) return;
    // Compared as real texts: a text CP932 lacks never equals the default.
    wchar_t shown[kPathSize], program[kPathSize];
    shown[0] = 0;
    GetWindowTextW(app.destEdit, shown, kPathSize);
    if (MultiByteToWideChar(CP_ACP, 0, app.programDestination, -1, program, kPathSize) > 0
        && wcscmp(shown, program) == 0)
        SetWindowTextA(app.destEdit, "");
    app.programDestination[0] = 0;
}

// Recounts the list, measures its widest entry for the horizontal extent,
// sets the count, the buttons, and the action derived from the content (a
// single .lzh, .zip or .7z entry selects extract mode when its library is
// there; a switch of the action drops a default destination of an earlier
// job); then the labels and the action button follow.
void RefreshList()
{
    int count = (int)List(LB_GETCOUNT);
    if (count < 0) count = 0;
    app.listCount = count;
    int widest = 0;
    bool lastRead = false;
    wchar_t real[kWidePathSize];
    for (int i = 0; i < count; ++i) {
        lastRead = false;
        int length = ReadEntryW(i, real);
        if (length < 0) continue;
        lastRead = true;
        SIZE size;
        if (app.listDC && GetTextExtentPoint32W(app.listDC, real, length, &size) && size.cx > widest)
            widest = size.cx;
    }
    List(LB_SETHORIZONTALEXTENT, (WPARAM)(widest + 4));

    char countText[32];
    if (count) wsprintfA(countText, kCountFormat, (unsigned)count);
    SetWindowTextA(app.countLabel, count ? countText : kEmptyListText);
    EnableWindow(app.executeButton, count != 0);
    EnableWindow(app.clearListButton, count != 0);

    const uint32_t actionBefore = app.settings.modeFlags & kActionMask;
    if (count) {
        app.settings.modeFlags &= kFormatMask | kModeSelfExtract;
        char entry[kPathSize];
        uint32_t tag = (count == 1 && lastRead && ReadEntryA(0, entry) > 0) ? GetExtensionTag(entry, 0) : 0;
        for (int i = 0; i < kFormatExe; ++i)
            if (tag == kFormats[i].tag && (app.archiverMask & kFormats[i].maskBit))
                app.settings.modeFlags = kModeExtract | (uint32_t)i;
    }
    if ((app.settings.modeFlags & kActionMask) != actionBefore) ForgetProgramDestination();
    for (int i = 0; i < 3; ++i) {
        bool checked = (app.settings.modeFlags & kFormatMask) == (uint32_t)i && (app.archiverMask & (1u << i));
        SendMessageA(app.formatRadio[i], BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
    }
    RefreshLabels();
}

// ---- AddDroppedFiles ----------------------------------------------------------------

// Adds every file directly inside a folder that matches the filterCombo text
// (or "*"), as folder, backslash and name, by their real names. A name whose
// joined path would pass the path limit is skipped, and so is the whole
// folder when the pattern itself would not fit.
static void ExpandFolder(const wchar_t* real)
{
    wchar_t folder[kWidePathSize];
    size_t length = wcslen(real);
    if (length >= kPathLimit) return;
    memcpy(folder, real, (length + 1) * sizeof(wchar_t));
    if (!length || folder[length - 1] != L'\\') folder[length++] = L'\\';
    const size_t folderLength = length;
    // The wildcard's real text: a character CP932 lacks must not become a "?".
    wchar_t pattern[kWildcardSize];
    pattern[0] = 0;
    GetWindowTextW(app.filterCombo, pattern, kWildcardSize);
    if (!pattern[0]) wcscpy(pattern, L"*");
    const int patternLength = (int)wcslen(pattern);
    if (folderLength + (size_t)patternLength > kPathLimit) return;
    memcpy(folder + folderLength, pattern, ((size_t)patternLength + 1) * sizeof(wchar_t));

    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW(folder, &found);
    if (search == INVALID_HANDLE_VALUE) return;
    do {
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
        const size_t nameLength = wcslen(found.cFileName);
        if (folderLength + nameLength > kPathLimit) continue;
        memcpy(folder + folderLength, found.cFileName, (nameLength + 1) * sizeof(wchar_t));
        AddEntryW(folder);
    } while (FindNextFileW(search, &found));
    FindClose(search);
}

// A single dropped list text: take its name as an entry, or read its lines
// into the list (answer 2). Returns 1 when it was read as a list.
static int AskListText(const char* path)
{
    const QuestionSpec asked = MakeQuestion(IDS_LISTTEXTDROPPED, QuestionIcon::Question)
                                   .Answers(IDS_TAKENAME, kHiddenButton, IDS_READLIST);
    if (ShowQuestion(asked) != 2) return 0;
    char copy[kPathSize];
    strcpy(copy, path);
    app.activeCombo = -1;
    ReadListText(copy, false);
    return 1;
}

// Copies the next dropped name into real (its real name) and path (its CP932
// path, short names where CP932 lacks a name; kNoCp932Form in cp932 when it
// has none). Returns -1 after the last name, 0 for a name that does not fit a
// path buffer (it is not taken at all), 1 with the name taken.
static int TakeDropName(DropNames* names, wchar_t* real, char* path, int* cp932)
{
    size_t start, length;
    if (!NextDropName(names, &start, &length)) return -1;
    if (length > kPathLimit) return 0;
    const unsigned char* name = names->block + start;
    if (!names->wide) {
        char bytes[kPathSize];
        memcpy(bytes, name, length);
        bytes[length] = 0;
        if (RealPathOf(bytes, real) < 0) return 0;
    } else {
        memcpy(real, name, length * sizeof(WCHAR));
        real[length] = 0;
    }
    *cp932 = Cp932PathOf(real, path);
    if (*cp932 == -1) return 0;
    if (*cp932 == kNoCp932Form) Cp932NameOf(real, -1, path, kPathSize);
    return 1;
}

// "*." and the extension of a real name CP932 lacks (one to four units) to
// the wildcard history; a name without such an extension adds nothing.
static void AddWildcardOfName(const wchar_t* real)
{
    const wchar_t* slash = wcsrchr(real, L'\\');
    const wchar_t* dot = wcsrchr(slash ? slash : real, L'.');
    if (!dot) return;
    const size_t units = wcslen(dot + 1);
    if (units == 0 || units > 4) return;
    wchar_t wildcard[8] = L"*.";
    wcscpy(wildcard + 2, dot + 1);
    CharLowerW(wildcard);
    AddToHistoryW(1, wildcard);
}

// Files and folders dropped on the list (target -1) become entries; on
// destCombo (0) each path, and on filterCombo (1) each "*." plus extension,
// goes to that history. The drop handle is always released.
// The names are read from the drop block in one pass: DragQueryFileA walks
// the block from its start for every index, which makes a drop of thousands
// of names take minutes.
void AddDroppedFiles(HDROP drop, int target)
{
    HandleCommand(0);
    char path[kPathSize];
    wchar_t real[kWidePathSize];
    const void* block = GlobalLock((HGLOBAL)drop);
    DropNames names;
    UINT count = 0;
    if (OpenDropNames(&names, block, block ? GlobalSize((HGLOBAL)drop) : 0)) {
        DropNames counter = names;
        size_t start, length;
        while (NextDropName(&counter, &start, &length)) ++count;
    }
    const bool toList = target == -1;
    if (toList) {
        List(LB_INITSTORAGE, count, (LPARAM)count * 64);
        HoldRedraw(true);
    }
    bool readAsList = false;
    for (UINT i = 0; i < count && !readAsList; ++i) {
        int cp932 = 0;
        int taken = TakeDropName(&names, real, path, &cp932);
        if (taken < 0) break;
        if (taken == 0) continue;
        DWORD attributes = GetFileAttributesW(real);
        const bool folder = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
        // The histories hold real texts: a name CP932 lacks goes in as it is.
        if (target >= 0 && !FitsCp932(real)) {
            if (target == 0) AddToHistoryW(0, real);
            else if (!folder) AddWildcardOfName(real);
            continue;
        }
        const uint32_t tag = folder ? 0 : GetExtensionTag(path, 0);
        if (target == 0) {
            AddToHistory(0, path);
        } else if (target == 1) {
            if (tag == 0 || tag == 1) continue;
            char wildcard[8];
            char* at = CopyText(wildcard, "*.");
            for (int k = 0; k < 4 && (tag >> (8 * k)) & 0xFF; ++k) *at++ = (char)((tag >> (8 * k)) & 0xFF);
            *at = 0;
            AddToHistory(1, wildcard);
        } else if (tag == 0) {
            if (app.settings.options[StoreFolderInfo] ^ app.ctrlHeld) AddEntryW(real);
            else ExpandFolder(real);
        } else if ((tag == MakeTag("txt") || tag == MakeTag("lst")) && count == 1
                   && (app.settings.options[ListDrop] ^ app.ctrlHeld)) {
            HoldRedraw(false);
            readAsList = cp932 >= 0 && AskListText(path) != 0;
            if (!readAsList) AddEntryW(real);
        } else {
            AddEntryW(real);
        }
    }
    if (block) GlobalUnlock((HGLOBAL)drop);
    DragFinish(drop);
    if (!toList) return;
    HoldRedraw(false);
    if (!readAsList) RefreshList();
}

// ---- Keys ----------------------------------------------------------------------------

// Ctrl+C, Ctrl+V, Ctrl+X, Ctrl+A and Shift+A of their own; Enter, the arrows
// and Delete with any modifiers. Returns 1 when the key was handled.
int ListKeyDown(UINT key)
{
    HandleCommand(0);
    bool handled = true;
    if (app.ctrlHeld) app.activeCombo = -1;
    if (app.ctrlHeld && key == 'C') {
        CopyEntries(0, nullptr);
    } else if (app.ctrlHeld && key == 'V') {
        app.ctrlHeld = 0;
        PasteEntries(nullptr);
        RefreshList();
    } else if (app.ctrlHeld && key == 'X') {
        CopyEntries(0, nullptr);
        List(LB_RESETCONTENT);
        RefreshList();
    } else {
        switch (key) {
        case VK_RETURN: {
            int caret = (int)List(LB_GETCARETINDEX);
            List(LB_SETSEL, List(LB_GETSEL, (WPARAM)caret) == 0, (LPARAM)caret);
            break;
        }
        case VK_RIGHT: MoveCaretEntry(1); break;
        case VK_LEFT: MoveCaretEntry(0); break;
        case VK_DELETE: RemoveEntries(app.shiftHeld ? Entries::Unselected : Entries::Selected); break;
        case 'A':
            if (app.ctrlHeld) List(LB_SETSEL, TRUE, -1);
            else if (app.shiftHeld) List(LB_SETSEL, FALSE, -1);
            break;
        default: handled = false;
        }
    }
    if (!handled) return 0;
    SetFocus(app.fileList);
    return 1;
}

// ---- Removing, inverting, moving --------------------------------------------------------

// Deletes the selected entries, or with invert the unselected ones. A few go
// one by one; many are dropped by rebuilding the list from the ones that stay,
// since every single deletion shifts the rest of the list box's array.
static void DeleteMarked(bool invert)
{
    const int count = (int)List(LB_GETCOUNT);
    if (count <= 0) return;
    const int selectedCount = (int)List(LB_GETSELCOUNT);
    const int doomed = invert ? count - (selectedCount > 0 ? selectedCount : 0) : (selectedCount > 0 ? selectedCount : 0);
    if (doomed == 0) return;
    if (doomed <= kBulkDeleteLimit) {
        for (int i = count - 1; i >= 0; --i)
            if (IsSelected(i) ^ (invert != 0)) List(LB_DELETESTRING, (WPARAM)i);
        return;
    }
    // Read the entries that stay, with their texts in one block.
    HGLOBAL flagBlock = GlobalAlloc(GMEM_FIXED | GMEM_ZEROINIT, (SIZE_T)count);
    if (!flagBlock) return;
    char* marked = (char*)flagBlock;
    int* selected = selectedCount > 0 ? (int*)GlobalAlloc(GMEM_FIXED, (SIZE_T)selectedCount * sizeof(int)) : nullptr;
    if (selectedCount > 0 && !selected) { GlobalFree(flagBlock); return; }
    int got = selected ? (int)List(LB_GETSELITEMS, (WPARAM)selectedCount, (LPARAM)selected) : 0;
    for (int k = 0; k < got; ++k)
        if (selected[k] >= 0 && selected[k] < count) marked[selected[k]] = 1;
    if (selected) GlobalFree(selected);
    SIZE_T textUnits = 0;
    for (int i = 0; i < count; ++i) {
        if ((marked[i] != 0) ^ (invert != 0)) continue;
        LRESULT length = SendMessageW(app.fileList, LB_GETTEXTLEN, (WPARAM)i, 0);
        textUnits += (SIZE_T)(length > 0 ? length : 0) + 1;
    }
    wchar_t* texts = (wchar_t*)GlobalAlloc(GMEM_FIXED, (textUnits + 1) * sizeof(wchar_t));
    if (!texts) { GlobalFree(flagBlock); return; }
    wchar_t* at = texts;
    int kept = 0;
    for (int i = 0; i < count; ++i) {
        if ((marked[i] != 0) ^ (invert != 0)) continue;
        *at = 0;
        LRESULT length = SendMessageW(app.fileList, LB_GETTEXT, (WPARAM)i, (LPARAM)at);
        at += (length > 0 ? length : 0) + 1;
        ++kept;
    }
    const int top = (int)List(LB_GETTOPINDEX);
    HoldRedraw(true);
    List(LB_RESETCONTENT);
    List(LB_INITSTORAGE, (WPARAM)kept, (LPARAM)(textUnits * sizeof(wchar_t)));
    at = texts;
    for (int k = 0; k < kept; ++k) {
        SendMessageW(app.fileList, LB_ADDSTRING, 0, (LPARAM)at);
        at += wcslen(at) + 1;
    }
    // With invert the entries that stay are the selected ones.
    if (invert && kept) List(LB_SETSEL, TRUE, -1);
    if (top > 0 && kept) List(LB_SETTOPINDEX, (WPARAM)(top < kept ? top : kept - 1));
    HoldRedraw(false);
    GlobalFree(texts);
    GlobalFree(flagBlock);
}

// Each of the three leaves the list without a caret entry.
void RemoveEntries(Entries which)
{
    DeleteMarked(which == Entries::Unselected);
    RefreshList();
    List(LB_SETCARETINDEX, (WPARAM)-1);
}

void RemovePopupEntry()
{
    int index = app.popupContext - 1;
    if (index >= 0 && index < (int)List(LB_GETCOUNT)) List(LB_DELETESTRING, (WPARAM)index);
    RefreshList();
    List(LB_SETCARETINDEX, (WPARAM)-1);
}

void InvertSelection()
{
    const int count = (int)List(LB_GETCOUNT);
    HoldRedraw(true);
    for (int i = count - 1; i >= 0; --i) List(LB_SETSEL, !IsSelected(i), (LPARAM)i);
    HoldRedraw(false);
    List(LB_SETCARETINDEX, (WPARAM)-1);
}

// Moves the caret entry one place down (1) or up (0), with its selected flag.
void MoveCaretEntry(int down)
{
    if (app.listCount < 2) return;
    const int caret = (int)List(LB_GETCARETINDEX);
    const int to = down ? caret + 1 : caret - 1;
    if (caret < 0 || to < 0 || to >= app.listCount) return;
    wchar_t entry[kWidePathSize];
    if (ReadEntryW(caret, entry) < 0) return;
    const bool selected = IsSelected(caret);
    List(LB_DELETESTRING, (WPARAM)caret);
    SendMessageW(app.fileList, LB_INSERTSTRING, (WPARAM)to, (LPARAM)entry);
    List(LB_SETSEL, selected, (LPARAM)to);
    List(LB_SETCARETINDEX, (WPARAM)to);
}

// ---- SortList -------------------------------------------------------------------------------

struct SortKeys {
    const wchar_t* const* key;
    int descending;
};

// True when entry b must come before entry a: strictly smaller key ascending,
// strictly greater descending. Equal keys never swap, so the sort is stable.
static bool ComesBefore(const SortKeys& s, int b, int a)
{
    int order = lstrcmpiW(s.key[b], s.key[a]);
    return s.descending ? order > 0 : order < 0;
}

// Bottom-up merge sort of the index array (stable, n log n comparisons).
static void MergeSort(const SortKeys& s, int* order, int* scratch, int n)
{
    int* from = order;
    int* to = scratch;
    for (int width = 1; width < n; width *= 2) {
        for (int left = 0; left < n; left += 2 * width) {
            int mid = left + width < n ? left + width : n;
            int right = left + 2 * width < n ? left + 2 * width : n;
            int i = left, j = mid, k = left;
            while (i < mid && j < right) to[k++] = ComesBefore(s, from[j], from[i]) ? from[j++] : from[i++];
            while (i < mid) to[k++] = from[i++];
            while (j < right) to[k++] = from[j++];
        }
        int* t = from; from = to; to = t;
    }
    if (from != order) memcpy(order, from, (size_t)n * sizeof(int));
}

// Sorts the list by whole entries or by the names after their last backslash,
// compared with lstrcmpiW on the real names; equal keys keep their order, and exactly the
// entries whose key equals the one before them end selected, which marks the
// second and later copies of a duplicate. The texts are read once, sorted in
// memory and written back in one pass.
void SortList(int descending, int byName)
{
    const int count = (int)List(LB_GETCOUNT);
    if (app.listCount <= 1 || count <= 1) return;
    SIZE_T textUnits = 0;
    for (int i = 0; i < count; ++i) {
        LRESULT length = SendMessageW(app.fileList, LB_GETTEXTLEN, (WPARAM)i, 0);
        textUnits += (SIZE_T)(length > 0 ? length : 0) + 1;
    }
    const SIZE_T tableBytes = (SIZE_T)count * (2 * sizeof(wchar_t*) + 2 * sizeof(int));
    HGLOBAL block = GlobalAlloc(GMEM_FIXED, tableBytes + textUnits * sizeof(wchar_t));
    if (!block) return;
    wchar_t** text = (wchar_t**)block;
    const wchar_t** key = (const wchar_t**)(text + count);
    int* order = (int*)(key + count);
    int* scratch = order + count;
    wchar_t* at = (wchar_t*)(scratch + count);
    for (int i = 0; i < count; ++i) {
        *at = 0;
        LRESULT length = SendMessageW(app.fileList, LB_GETTEXT, (WPARAM)i, (LPARAM)at);
        text[i] = at;
        const wchar_t* slash = byName ? wcsrchr(at, L'\\') : nullptr;
        key[i] = slash ? slash + 1 : at;
        at += (length > 0 ? length : 0) + 1;
        order[i] = i;
    }
    SortKeys s = { key, descending };
    MergeSort(s, order, scratch, count);

    HoldRedraw(true);
    List(LB_RESETCONTENT);
    List(LB_INITSTORAGE, (WPARAM)count, (LPARAM)(textUnits * sizeof(wchar_t)));
    for (int i = 0; i < count; ++i) SendMessageW(app.fileList, LB_ADDSTRING, 0, (LPARAM)text[order[i]]);
    for (int i = 1; i < count; ++i)
        if (lstrcmpiW(key[order[i]], key[order[i - 1]]) == 0) List(LB_SETSEL, TRUE, (LPARAM)i);
    HoldRedraw(false);
    GlobalFree(block);
}

// ---- ListSubclassProc ----------------------------------------------------------------------

static LRESULT ListBoxOwn(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return CallWindowProcW(app.fileListProc, window, message, wParam, lParam);
}

// The entry under the mouse, when there is one.
static bool HoverOnEntry() { return (uint32_t)app.hoverIndex < (uint32_t)app.listCount; }

static LRESULT ContextMenu(LPARAM lParam)
{
    app.popupContext = HoverOnEntry() ? app.hoverIndex + 1 : -1;
    TrackPopupMenu(app.editMenu, TPM_RIGHTBUTTON, (short)LOWORD(lParam), (short)HIWORD(lParam), 0,
                   app.mainWindow, nullptr);
    return 0;
}

static void RightButtonUp(LPARAM lParam)
{
    SetFocus(app.fileList);
    LRESULT hit = List(LB_ITEMFROMPOINT, 0, lParam);
    if (hit & 0x10000) {
        app.popupContext = -1;
        List(LB_SETCARETINDEX, (WPARAM)-1);
    } else {
        app.popupContext = 1;
        List(LB_SETCARETINDEX, (WPARAM)LOWORD(hit));
    }
}

LRESULT CALLBACK ListSubclassProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_SETFOCUS:
        app.lastFocus = window;
        break;
    case WM_CONTEXTMENU:
        return ContextMenu(lParam);
    case WM_KEYDOWN:
        if (ListKeyDown((UINT)wParam)) return 0;
        break;
    case WM_MOUSEMOVE:
        return ListMouseMove(window, wParam, lParam);
    case WM_RBUTTONDOWN:
        if (HoverOnEntry()) {
            List(LB_SETCARETINDEX, (WPARAM)app.hoverIndex);
            SetFocus(window);
        }
        break;
    case WM_RBUTTONUP:
        RightButtonUp(lParam);
        break;
    case WM_DROPFILES:
        AddDroppedFiles((HDROP)wParam, -1);
        return 0;
    }
    return ListBoxOwn(window, message, wParam, lParam);
}
