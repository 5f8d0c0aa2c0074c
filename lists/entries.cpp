// The file list's entries: real names in the list box, CP932 forms for the rest of the program.
#include "lists/entries.h"
#include "app/appstate.h"
#include "util/pathtext.h"
#include <string.h>
#include <wchar.h>

int AddEntryW(const wchar_t* path, int at)
{
    if (wcslen(path) >= kWidePathSize) return -1;
    UINT message = at < 0 ? LB_ADDSTRING : LB_INSERTSTRING;
    return (int)SendMessageW(app.fileList, message, (WPARAM)(at < 0 ? 0 : at), (LPARAM)path);
}

int AddEntryA(const char* path, int at)
{
    wchar_t real[kWidePathSize];
    if (RealPathOf(path, real) < 0) {
        // Bytes that are no CP932 text: the list box takes them as it always did.
        UINT message = at < 0 ? LB_ADDSTRING : LB_INSERTSTRING;
        return (int)SendMessageA(app.fileList, message, (WPARAM)(at < 0 ? 0 : at), (LPARAM)path);
    }
    return AddEntryW(real, at);
}

int ReadEntryW(int i, wchar_t* out)
{
    out[0] = 0;
    LRESULT length = SendMessageW(app.fileList, LB_GETTEXTLEN, (WPARAM)i, 0);
    if (length < 0 || length >= kWidePathSize) return -1;
    length = SendMessageW(app.fileList, LB_GETTEXT, (WPARAM)i, (LPARAM)out);
    if (length < 0) { out[0] = 0; return -1; }
    out[length] = 0;
    return (int)length;
}

int ReadEntryA(int i, char* out)
{
    out[0] = 0;
    wchar_t real[kWidePathSize];
    if (ReadEntryW(i, real) < 0) return -1;
    int n = Cp932PathOf(real, out);
    if (n == kNoCp932Form) Cp932NameOf(real, -1, out, kPathSize);
    return n;
}
