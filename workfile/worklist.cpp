// The work-list submenu, the open and save dialogs for work files, list texts
// and source files, and reading and writing list text files.
#include "workfile/worklist.h"
#include "app/appstate.h"
#include "lists/entries.h"
#include "lists/filelist.h"
#include "lists/historycombo.h"
#include "lists/transfer.h"
#include "ui/resource.h"
#include "util/pathtext.h"
#include "workfile/workfile.h"
#include "workfile/workformat.h"
#include <commdlg.h>
#include <string.h>
#include <wchar.h>

static const char kNotAvailable[] = "NA.";
static const char kWorkPattern[] = "*.QBQ";
static const char kWorkExtension[] = "QBQ";
static const char kTextExtension[] = "txt";
// Filters as the common dialogs take them: description and pattern pairs.
static const char kListTextFilter[] = "テキスト (TXT)\0*.txt\0リスト (LST)\0*.lst\0";
// The open dialog uses the first pair only.
static const char kWorkFilter[] = " ワークリスト\0*.QBQ\0 全て\0*.*\0";

enum {
    kMenuNameSize = 64,        // item texts are read back with at most 63 bytes
    kDialogTitleSize = 24,
    kSourceFilterLimit = 1296, // bytes of wildcard pairs in the source-file filter
    kRefreshPause = 9,
    kListTextLimit = 64 << 20,   // bytes of a list text file that are read at most
    kDialogFlags = OFN_EXPLORER | OFN_ENABLESIZING | OFN_HIDEREADONLY,
};

// ---- The work-list submenu --------------------------------------------------------

// Whether a found name ends in ".QBQ" (any case). Windows' short names let
// "*.QBQ" also find longer extensions that begin with QBQ; those files are no
// work files and could not be opened by their bare name.
static bool HasWorkExtension(const char* name, size_t length)
{
    return length > 4 && name[length - 4] == '.' && lstrcmpiA(name + length - 3, kWorkExtension) == 0;
}

// Rebuilt at every opening: the work files of the work folder, sorted by name
// without regard to case, in columns of `rows` items that fit the work area,
// the current work file marked unless it lies outside the work folder.
// Names longer than 63 bytes are left out, since an item's text is read back
// with at most 63 bytes.
void FillWorkListMenu()
{
    HMENU menu = app.workListMenu;
    if (!menu) return;
    for (int i = GetMenuItemCount(menu) - 1; i >= 0; --i) DeleteMenu(menu, i, MF_BYPOSITION);

    char pattern[kPathSize + sizeof kWorkPattern];
    CopyText(CopyText(pattern, app.settings.workFolder), kWorkPattern);

    char(*names)[kMenuNameSize] = (char(*)[kMenuNameSize])GlobalAlloc(GPTR, kWorkListLimit * kMenuNameSize);
    int count = 0;
    if (names) {
        // Walked by real names: a name CP932 lacks is left out, since the
        // item's text is the name the work file is opened by, and a
        // look-alike of it would open another file.
        wchar_t widePattern[kWidePathSize];
        WIN32_FIND_DATAW found;
        HANDLE search = Cp932ToWide(pattern, -1, widePattern, kWidePathSize) >= 0
                      ? FindFirstFileW(widePattern, &found) : INVALID_HANDLE_VALUE;
        if (search != INVALID_HANDLE_VALUE) {
            do {
                if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
                char name[2 * kWidePathSize + 1];
                const int n = WideToCp932(found.cFileName, -1, name, sizeof name);
                if (n < 0) continue;
                const size_t length = (size_t)n;
                if (!HasWorkExtension(name, length) || length - 4 >= kMenuNameSize) continue;
                memcpy(names[count], name, length - 4);
                names[count][length - 4] = 0;
                ++count;
            } while (count < kWorkListLimit && FindNextFileW(search, &found));
            FindClose(search);
        }
    }
    if (count == 0) {
        AppendMenuA(menu, MF_STRING | MF_GRAYED, IDM_WORKLIST_FIRST, kNotAvailable);
        if (names) GlobalFree((HGLOBAL)names);
        return;
    }

    // Items that fit one column; a work area too small for one row still
    // gives columns of one item.
    int rows = (app.workAreaHeight - 8) / (GetSystemMetrics(SM_CYMENUSIZE) + 2);
    if (rows < 1) rows = 1;

    // Selection sort: each position takes the smallest remaining name, the
    // first one found among equals.
    int order[kWorkListLimit];
    for (int i = 0; i < count; ++i) order[i] = i;
    for (int i = 0; i < count - 1; ++i) {
        int smallest = i;
        for (int j = i + 1; j < count; ++j)
            if (lstrcmpiA(names[order[j]], names[order[smallest]]) < 0) smallest = j;
        const int t = order[i];
        order[i] = order[smallest];
        order[smallest] = t;
    }

    for (int i = 0; i < count; ++i) {
        const char* name = names[order[i]];
        UINT flags = MF_STRING;
        const bool breaks = count > rows + 2 ? (i != 0 && i % rows == 0) : (i == rows - 3);
        if (breaks) flags |= MF_MENUBARBREAK;
        if (app.saveInPlaceBlocked == 0 && lstrcmpiA(name, app.workName) == 0) flags |= MF_CHECKED | MFT_RADIOCHECK;
        AppendMenuA(menu, flags, IDM_WORKLIST_FIRST + i, name);
    }
    GlobalFree((HGLOBAL)names);
}

// The item's text is a bare name, which the work-file reader looks for in the
// work folder with ".QBQ" appended.
int OpenWorkListItem(uint32_t command)
{
    char name[kMenuNameSize];
    name[0] = 0;
    if (GetMenuStringA(app.workListMenu, command, name, kMenuNameSize, MF_BYCOMMAND) <= 0) return 0;
    return TransferWorkFile(name, app.ctrlHeld ? kWorkReadLists | kWorkMerge
                                                      : kWorkReadSettings | kWorkReadLists);
}

// ---- The file dialogs ---------------------------------------------------------------

// The length of a filter: description and pattern pairs up to the empty one.
static int FilterBytes(const char* filter)
{
    int n = 0;
    while (filter[n] || filter[n + 1]) ++n;
    return n + 2;
}

// A CP932 text of `bytes` bytes (zero bytes inside included) as UTF-16.
static void WidenText(const char* text, int bytes, wchar_t* out, int size)
{
    const int n = bytes ? MultiByteToWideChar(CP_ACP, 0, text, bytes, out, size - 1) : 0;
    out[n > 0 ? n : 0] = 0;
}

// The open or save dialog for one file (files holds the proposed path and
// gets the chosen one, kDialogFilesSize bytes). The dialog is the Unicode
// one, so that a name CP932 lacks comes back as it is; the path is then
// taken in its CP932 form (short names), and a new file that is to be saved
// under such a name is made first, so that it has one. Returns 0 when
// nothing was chosen or the path has no CP932 form.
static int ChooseFilePath(char* files, const char* title, const char* filter, bool open, const char* extension)
{
    static wchar_t wideFilter[kSourceFilterLimit + 2];
    WidenText(filter, FilterBytes(filter), wideFilter, kSourceFilterLimit + 2);
    wchar_t wideTitle[kDialogTitleSize];
    WidenText(title, (int)strlen(title), wideTitle, kDialogTitleSize);
    wchar_t wideExtension[8];
    WidenText(extension, (int)strlen(extension), wideExtension, 8);
    static wchar_t chosen[kDialogFilesSize];
    WidenText(files, (int)strlen(files), chosen, kDialogFilesSize);

    OPENFILENAMEW ofn;
    memset(&ofn, 0, sizeof ofn);
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = app.mainWindow;
    ofn.hInstance = app.hInstance;
    ofn.lpstrFilter = wideFilter;
    ofn.nFilterIndex = 1;
    ofn.lpstrFile = chosen;
    ofn.nMaxFile = kDialogFilesSize;
    ofn.lpstrTitle = wideTitle;
    ofn.Flags = kDialogFlags | (open ? OFN_FILEMUSTEXIST : OFN_OVERWRITEPROMPT);
    ofn.lpstrDefExt = wideExtension;
    if (!(open ? GetOpenFileNameW(&ofn) : GetSaveFileNameW(&ofn))) return 0;
    if (wcslen(chosen) >= kWidePathSize) return 0;
    int n = Cp932PathOf(chosen, files);
    if (n == kNoCp932Form && !open) {
        HANDLE made = CreateFileW(chosen, GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (made != INVALID_HANDLE_VALUE) {
            CloseHandle(made);
            n = Cp932PathOf(chosen, files);
            if (n < 0) DeleteFileW(chosen);
        }
    }
    if (n < 0) {
        files[0] = 0;
        MessageBeep(MB_ICONWARNING);
        return 0;
    }
    return 1;
}

// The source-file filter: the current wildcard first, then the others of the
// history in order, each as description and pattern, by their real texts (a
// wildcard CP932 lacks must not become a "?", which would match other
// files). The room is counted in the bytes each has in CP932, as it always
// was. Returns the number of pairs written.
static int BuildSourceFilter(wchar_t* filter, int current)
{
    wchar_t* at = filter;
    size_t used = 0;
    int pairs = 0;
    for (int k = -1;; ++k) {
        const int index = k < 0 ? current : k;
        if (k == current) continue;
        const LRESULT units = SendMessageW(app.filterCombo, CB_GETLBTEXTLEN, index, 0);
        if (units <= 0 || units > kPathLimit) break;
        wchar_t text[kPathSize];
        text[0] = 0;
        SendMessageW(app.filterCombo, CB_GETLBTEXT, index, (LPARAM)text);
        // Counted without best fit: a character CP932 lacks takes the one
        // byte of its "_", never the bytes of a look-alike.
        char form[2 * kPathSize + 1];
        const int bytes = Cp932NameOf(text, (int)units, form, sizeof form);
        if (bytes <= 0 || bytes > kPathLimit) break;
        if (used + 2 * ((size_t)bytes + 1) > kSourceFilterLimit) break;
        memcpy(at, text, ((size_t)units + 1) * sizeof(wchar_t));
        memcpy(at + units + 1, text, ((size_t)units + 1) * sizeof(wchar_t));
        at += 2 * (units + 1);
        used += 2 * ((size_t)bytes + 1);
        ++pairs;
    }
    at[0] = at[1] = 0;
    return pairs;
}

// Chosen files go to the end of the file list by their real names: one
// file as returned, several as the folder joined with each name (a root such
// as C:\ already ends in its backslash). A joined path that would pass 259
// units is left out.
static void AddChosenFiles(const OPENFILENAMEW& ofn)
{
    const wchar_t* files = ofn.lpstrFile;
    if (ofn.nFileOffset == 0 || files[ofn.nFileOffset - 1] != 0) {
        AddEntryW(files);
        return;
    }
    const size_t folderLength = wcslen(files);
    const bool separator = !folderLength || files[folderLength - 1] != L'\\';
    for (const wchar_t* name = files + folderLength + 1; *name; name += wcslen(name) + 1) {
        const size_t nameLength = wcslen(name);
        if (folderLength + (separator ? 1 : 0) + nameLength > kPathLimit) continue;
        wchar_t path[kWidePathSize];
        memcpy(path, files, folderLength * sizeof(wchar_t));
        size_t at = folderLength;
        if (separator) path[at++] = L'\\';
        memcpy(path + at, name, (nameLength + 1) * sizeof(wchar_t));
        AddEntryW(path);
    }
}

// Source files, several at once, with the wildcard history as the file types;
// the type chosen becomes the current wildcard. The dialog is the Unicode
// one, so that every name the user sees comes back as it is.
static void ShowSourceDialog(const char* title)
{
    int current = AddEditToHistory(1);
    if (current < 0) current = 0;
    static wchar_t wideFilter[kSourceFilterLimit + 2];
    const int pairs = BuildSourceFilter(wideFilter, current);
    wchar_t wideTitle[kDialogTitleSize];
    WidenText(title, (int)strlen(title), wideTitle, kDialogTitleSize);
    static wchar_t files[kDialogFilesSize];
    files[0] = 0;

    OPENFILENAMEW ofn;
    memset(&ofn, 0, sizeof ofn);
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = app.mainWindow;
    ofn.hInstance = app.hInstance;
    ofn.lpstrFilter = pairs ? wideFilter : nullptr;
    ofn.nFilterIndex = 1;
    ofn.lpstrFile = files;
    ofn.nMaxFile = kDialogFilesSize;
    ofn.lpstrTitle = wideTitle;
    ofn.Flags = kDialogFlags | OFN_FILEMUSTEXIST | OFN_ALLOWMULTISELECT;
    if (!GetOpenFileNameW(&ofn)) return;
    AddChosenFiles(ofn);

    const int k = (int)ofn.nFilterIndex - 1;
    const int chosen = k == 0 ? current : (k <= current ? k - 1 : k);
    if (pairs) SendMessageA(app.filterCombo, CB_SETCURSEL, chosen, 0);
    Sleep(kRefreshPause);
    RefreshList();
}

// The mode word is the dialog's value with Ctrl as bit 2 and Shift as bit 3,
// as the command sampled them; bit 0 means open, bit 1 a work file.
void ShowFileDialog(FileDialog dialog)
{
    const int32_t word = (int32_t)dialog | (app.shiftHeld ? 8 : 0) | (app.ctrlHeld ? 4 : 0);
    const bool open = word & 1, workFile = word & 2, ctrl = word & 4;
    const UINT titleId = word < 0    ? IDS_SOURCETITLE
                         : workFile ? (open ? IDS_OPENWORKTITLE + (ctrl ? 1 : 0) : IDS_SAVEWORKTITLE)
                                    : IDS_SAVELISTTITLE + (open ? 2 : 0) + (ctrl ? 1 : 0);
    char title[kDialogTitleSize];
    title[0] = 0;
    LoadStringA(app.hInstance, titleId, title, sizeof title);
    char files[kDialogFilesSize];
    files[0] = 0;
    if (word < 0) {
        ShowSourceDialog(title);
        return;
    }

    char workFilter[sizeof kWorkFilter];
    const char* filter = kListTextFilter;
    if (workFile) {
        CopyText(CopyText(files, app.settings.workFolder), app.workName);
        memcpy(workFilter, kWorkFilter, sizeof kWorkFilter);
        if (open) {
            char* second = workFilter + strlen(workFilter) + 1;
            second[strlen(second) + 1] = 0;  // the pair " 全て" only in the save dialog
        }
        filter = workFilter;
    }
    if (!ChooseFilePath(files, title, filter, open, workFile ? kWorkExtension : kTextExtension)) return;

    if (!workFile) {
        if (open) ReadListText(files, ctrl);
        else WriteListText(files, ctrl);
        return;
    }
    uint32_t flags = (uint32_t)word;
    if (GetAsyncKeyState(VK_CONTROL) & 0x8000) flags |= kWorkMerge;
    if (GetAsyncKeyState(VK_SHIFT) & 0x8000) flags |= kWorkOtherFolder;
    if (!open) flags &= ~(uint32_t)7;
    TransferWorkFile(files, flags);
}

// ---- List text files ------------------------------------------------------------------

// The entries joined by CR LF, no line break after the last and no
// terminator: in CP932 when every entry has a CP932 form, else the real names
// in UTF-8 after a byte-order mark. The file is opened, or created when
// missing, before the text is made: with nothing to write an existing file
// keeps its content and a new one stays empty.
int WriteListText(const char* path, bool selectedOnly)
{
    HANDLE file = CreateFileA(path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return 0;
    HGLOBAL block = nullptr;
    int length = 0;
    int units = 0, allFit = 1;
    HGLOBAL real = app.activeCombo <= 1 ? JoinRealEntries(selectedOnly ? 1 : 0, &units, &allFit) : nullptr;
    if (real && !allFit) {
        const wchar_t* wide = (const wchar_t*)GlobalLock(real);
        const int bytes = wide ? WideCharToMultiByte(CP_UTF8, 0, wide, units, nullptr, 0, nullptr, nullptr) : 0;
        block = bytes > 0 ? GlobalAlloc(GMEM_MOVEABLE, (SIZE_T)bytes + 3) : nullptr;
        char* to = block ? (char*)GlobalLock(block) : nullptr;
        if (to) {
            memcpy(to, "\xEF\xBB\xBF", 3);
            WideCharToMultiByte(CP_UTF8, 0, wide, units, to + 3, bytes, nullptr, nullptr);
            GlobalUnlock(block);
            length = bytes + 3;
        }
        if (wide) GlobalUnlock(real);
    } else {
        length = CopyEntries(selectedOnly ? 1 : 0, &block);
    }
    if (real) GlobalFree(real);
    if (length <= 0 || !block) {
        if (block) GlobalFree(block);
        CloseHandle(file);
        return 0;
    }
    const char* text = (const char*)GlobalLock(block);
    DWORD written = 0;
    BOOL ok = text && WriteFile(file, text, (DWORD)length, &written, nullptr) && written == (DWORD)length;
    if (ok) ok = SetEndOfFile(file);
    GlobalUnlock(block);
    GlobalFree(block);
    CloseHandle(file);
    return ok ? 1 : 0;
}

// A list text in UTF-8 or UTF-16 as a UTF-16 block with two zero units; none
// when it cannot be converted.
static HGLOBAL WideListText(const unsigned char* data, size_t size, ListTextEncoding encoding)
{
    int units = 0;
    if (encoding == ListTextEncoding::Utf8) {
        units = size ? MultiByteToWideChar(CP_UTF8, 0, (const char*)data, (int)size, nullptr, 0) : 0;
        if (size && units <= 0) return nullptr;
    } else {
        units = (int)(size / 2);
    }
    HGLOBAL block = GlobalAlloc(GMEM_FIXED, ((SIZE_T)units + 2) * sizeof(wchar_t));
    if (!block) return nullptr;
    wchar_t* to = (wchar_t*)block;
    if (encoding == ListTextEncoding::Utf8) {
        if (units) MultiByteToWideChar(CP_UTF8, 0, (const char*)data, (int)size, to, units);
    } else {
        const bool big = encoding == ListTextEncoding::Utf16BE;
        for (int i = 0; i < units; ++i) {
            const unsigned char a = data[2 * i], b = data[2 * i + 1];
            to[i] = (wchar_t)(big ? (a << 8 | b) : (b << 8 | a));
        }
    }
    to[units] = 0;
    to[units + 1] = 0;
    return block;
}

// LF or CR LF line ends, handed to the paste; the text in UTF-8 or UTF-16
// (as its byte-order mark or its bytes say) or CP932.
int ReadListText(const char* path, bool emptyListFirst)
{
    HANDLE file = CreateFileA(path, GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return 0;
    LARGE_INTEGER size;
    // A list text larger than 64 MiB is no list of paths.
    if (!GetFileSizeEx(file, &size) || size.QuadPart > kListTextLimit) {
        CloseHandle(file);
        return 0;
    }
    const DWORD bytes = (DWORD)size.QuadPart;
    HGLOBAL block = GlobalAlloc(GMEM_FIXED, bytes + 2);
    if (!block) {
        CloseHandle(file);
        return 0;
    }
    char* text = (char*)block;
    DWORD read = 0;
    if (bytes && !ReadFile(file, text, bytes, &read, nullptr)) read = 0;
    text[read] = 0;
    text[read + 1] = 0;
    CloseHandle(file);
    size_t skip = 0;
    const ListTextEncoding encoding = DetectListTextEncoding((const unsigned char*)text, read, &skip);
    HGLOBAL wide = nullptr;
    if (encoding != ListTextEncoding::Cp932) {
        wide = WideListText((const unsigned char*)text + skip, read - skip, encoding);
        GlobalFree(block);
        if (!wide) return 0;
    }
    if (emptyListFirst) SendMessageA(app.fileList, LB_RESETCONTENT, 0, 0);
    if (wide) PasteWideEntries(wide);
    else PasteEntries(block);
    // A paste into a history leaves the list's count to the caller; an
    // emptied list is counted again here.
    if (emptyListFirst && app.activeCombo >= 0) RefreshList();
    return 1;
}
