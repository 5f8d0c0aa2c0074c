// List tips: the entry under the mouse, drag selection, and the tooltip text
// with a file's time and size or a folder's totals.
#include "lists/listtips.h"
#include "lists/entries.h"
#include "util/pathtext.h"
#include <stdio.h>
#include <string.h>

static const char kNotAvailable[] = "NA.";
static const char kTipFormat[] = "更新 %u年%2u月%02u日 %02u:%02u:%02u.%03u\r\nサイズ %10s バイト";
static const char kCountFormat[] = " %3u/%2u";

enum {
    kNoEntry = 0x1FFFF,        // over the list but on no entry (what an empty list box answers)
    kTipBuildSize = 128,       // more than the longest tip text (98 bytes and the terminator)
};

// ---- The mouse-move branch ------------------------------------------------------

// Re-registers the tool for entry index with a fresh text: the tooltip then
// shows the new text after its initial delay.
static void RenewTip(HWND list, int32_t index)
{
    if (app.toolInfo.cbSize) {
        SendMessageA(app.tooltip, TTM_DELTOOLA, 0, (LPARAM)&app.toolInfo);
        app.toolInfo.cbSize = 0;
    }
    if ((uint32_t)index >= (uint32_t)app.listCount) return;
    wchar_t path[kWidePathSize];
    if (ReadEntryW(index, path) < 0) return;
    FormatRealFileTip(path);
    SendMessageA(list, LB_GETITEMRECT, index, (LPARAM)&app.toolInfo.rect);
    app.toolInfo.cbSize = TTTOOLINFOA_V2_SIZE;  // the 44-byte record, without lpReserved
    SendMessageA(app.tooltip, TTM_ADDTOOLA, 0, (LPARAM)&app.toolInfo);
}

// Nothing happens while a job runs (hoverIndex -1) or while the pointer stays
// on the same entry, so a folder is walked once per arrival on its entry.
LRESULT ListMouseMove(HWND window, WPARAM wParam, LPARAM lParam)
{
    CallWindowProcW(app.fileListProc, window, WM_MOUSEMOVE, wParam, lParam);
    if (app.hoverIndex < 0) return 0;
    int32_t r = (int32_t)SendMessageA(window, LB_ITEMFROMPOINT, 0, lParam);
    if (r < 0) r = kNoEntry;  // a list error must not switch the tracking off
    if (r == app.hoverIndex) return 0;
    app.hoverIndex = r;
    if (wParam & MK_LBUTTON) {
        if (r < app.listCount) {
            const BOOL select = SendMessageA(window, LB_GETSEL, r, 0) == 0;
            SendMessageA(window, LB_SETSEL, select, r);
        }
    } else if (wParam & MK_RBUTTON) {
        if ((uint32_t)r < (uint32_t)app.listCount) SendMessageA(window, LB_SETCARETINDEX, r, 0);
    } else if (app.settings.options[ListTips]) {
        RenewTip(window, r);
    }
    return 0;
}

// ---- The tip text -----------------------------------------------------------------

// The size in decimal with its digits grouped in threes by commas, and an x in
// front when the walk was stopped. out takes at least 28 bytes.
static void WriteGroupedSize(char* out, uint64_t value, bool stopped)
{
    char reversed[32];
    int n = 0, group = 0;
    do {
        if (group == 3) {
            reversed[n++] = ',';
            group = 0;
        }
        reversed[n++] = (char)('0' + value % 10);
        value /= 10;
        ++group;
    } while (value);
    if (stopped) reversed[n++] = 'x';
    for (int i = 0; i < n; ++i) out[i] = reversed[n - 1 - i];
    out[n] = 0;
}

size_t BuildTipText(char* out, size_t room, const TipFields& f)
{
    if (!room) return 0;
    char size[32];
    WriteGroupedSize(size, f.size, f.stopped);
    char text[kTipBuildSize];
    int length = snprintf(text, sizeof text, kTipFormat, f.year, f.month, f.day, f.hour, f.minute, f.second,
                          f.milliseconds, size);
    if (length < 0) length = 0;
    if (f.folder && (size_t)length < sizeof text)
        snprintf(text + length, sizeof text - length, kCountFormat, f.files, f.folders);
    text[sizeof text - 1] = 0;
    // Cut, if the room is short, at a character boundary.
    size_t i = 0;
    while (text[i]) {
        const size_t step = (IsLeadByte((unsigned char)text[i]) && text[i + 1]) ? 2 : 1;
        if (i + step > room - 1) break;
        i += step;
    }
    memcpy(out, text, i);
    out[i] = 0;
    return i;
}

static int CountRealFolder(wchar_t* path, wchar_t* end, FolderTally* tally);

// Every path gets a tip: one whose attributes cannot be read gets "NA.".
int FormatRealFileTip(const wchar_t* real)
{
    wchar_t path[kWidePathSize];
    const size_t n = wcslen(real);
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (n >= kWidePathSize || !GetFileAttributesExW(real, GetFileExInfoStandard, &data)) {
        CopyText(app.tipText, kNotAvailable);
        return 1;
    }
    memcpy(path, real, (n + 1) * sizeof(wchar_t));
    FILETIME local;
    SYSTEMTIME t = {};
    FileTimeToLocalFileTime(&data.ftLastWriteTime, &local);
    FileTimeToSystemTime(&local, &t);
    TipFields f = {};
    f.year = t.wYear;
    f.month = t.wMonth;
    f.day = t.wDay;
    f.hour = t.wHour;
    f.minute = t.wMinute;
    f.second = t.wSecond;
    f.milliseconds = t.wMilliseconds;
    f.size = (uint64_t)data.nFileSizeHigh << 32 | data.nFileSizeLow;
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        FolderTally tally = {};
        wchar_t* end = path + n;
        // A folder given with its backslash (C:\): the pattern replaces it.
        if (n && path[n - 1] == L'\\') --end;
        f.folder = true;
        f.stopped = !CountRealFolder(path, end, &tally);
        f.size = tally.bytes;
        f.files = tally.files;
        f.folders = tally.folders;
    }
    BuildTipText(app.tipText, sizeof app.tipText, f);
    return 1;
}

int FormatFileTip(char* path)
{
    wchar_t real[kWidePathSize];
    if (RealPathOf(path, real) < 0) {
        CopyText(app.tipText, kNotAvailable);
        return 1;
    }
    return FormatRealFileTip(real);
}

// ---- The folder walk --------------------------------------------------------------

// Depth first, every item counted (hidden and system ones too), by the real
// names of the items, so that a name CP932 cannot hold is entered like any
// other. Shift held down stops the walk at the start of the next folder. A
// folder whose search pattern would not fit a path (259 units) is counted but
// not searched, like a folder that cannot be searched; links to folders
// (reparse points) are counted but not followed, so a walk always ends.
static int CountRealFolder(wchar_t* path, wchar_t* end, FolderTally* tally)
{
    if (GetAsyncKeyState(VK_SHIFT) & 0x8000) return 0;
    if ((end - path) + 2 > kPathLimit) return 1;
    wchar_t* names = end + 1;
    end[0] = L'\\';
    end[1] = L'*';
    end[2] = 0;
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW(path, &found);
    if (search == INVALID_HANDLE_VALUE) return 1;
    int result = 1;
    do {
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            const wchar_t* name = found.cFileName;
            if (name[0] == L'.' && (!name[1] || (name[1] == L'.' && !name[2]))) continue;
            ++tally->folders;
            if (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) continue;
            const size_t length = wcslen(name);
            if ((size_t)(names - path) + length + 2 > kPathLimit) continue;
            memcpy(names, name, (length + 1) * sizeof(wchar_t));
            if (!CountRealFolder(path, names + length, tally)) {
                result = 0;
                break;
            }
        } else {
            tally->bytes += (uint64_t)found.nFileSizeHigh << 32 | found.nFileSizeLow;
            ++tally->files;
        }
    } while (FindNextFileW(search, &found));
    FindClose(search);
    return result;
}

int CountFolderContents(char* path, char* end, FolderTally* tally)
{
    wchar_t real[kWidePathSize];
    const char kept = *end;
    *end = 0;
    const int n = RealPathOf(path, real);
    *end = kept;
    if (n < 0) return 1;
    return CountRealFolder(real, real + n, tally);
}
