// Conversions of names between UTF-16, CP932 and UTF-8 without look-alikes,
// and the short and long names of paths that CP932 cannot hold.
#include "util/widepath.h"
#include "util/pathtext.h"
#include <string.h>
#include <wchar.h>

ShortPathNameProc shortPathName = GetShortPathNameW;

int WideToCp932(const wchar_t* text, int units, char* out, int size)
{
    if (units < 0) units = (int)wcslen(text);
    if (size <= 0) return -1;
    if (units == 0) { out[0] = 0; return 0; }
    // Without WC_NO_BEST_FIT_CHARS the system maps a character CP932 lacks
    // onto one it has (é to e, ¥ to the backslash); with it, such characters
    // become the default character and the flag says so. The conversion is
    // also checked by going back, which catches a mapping the flag misses.
    BOOL lossy = FALSE;
    int n = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, text, units, out, size - 1, nullptr, &lossy);
    if (n <= 0 || lossy) { out[0] = 0; return -1; }
    out[n] = 0;
    wchar_t back[kWidePathSize];
    const bool checkable = units < kWidePathSize;
    if (checkable) {
        int m = MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, out, n, back, kWidePathSize);
        if (m != units || memcmp(back, text, (size_t)units * sizeof(wchar_t)) != 0) { out[0] = 0; return -1; }
    }
    return n;
}

int Cp932ToWide(const char* text, int bytes, wchar_t* out, int size)
{
    if (bytes < 0) bytes = (int)strlen(text);
    if (size <= 0) return -1;
    if (bytes == 0) { out[0] = 0; return 0; }
    int n = MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, text, bytes, out, size - 1);
    if (n <= 0) { out[0] = 0; return -1; }
    out[n] = 0;
    return n;
}

int WideToUtf8(const wchar_t* text, int units, char* out, int size)
{
    if (units < 0) units = (int)wcslen(text);
    if (size <= 0) return -1;
    if (units == 0) { out[0] = 0; return 0; }
    int n = WideCharToMultiByte(CP_UTF8, 0, text, units, out, size - 1, nullptr, nullptr);
    if (n <= 0) { out[0] = 0; return -1; }
    out[n] = 0;
    return n;
}

int Utf8ToWide(const char* text, int bytes, wchar_t* out, int size)
{
    if (bytes < 0) bytes = (int)strlen(text);
    if (size <= 0) return -1;
    if (bytes == 0) { out[0] = 0; return 0; }
    int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text, bytes, out, size - 1);
    if (n <= 0) { out[0] = 0; return -1; }
    out[n] = 0;
    return n;
}

bool FitsCp932(const wchar_t* text, int units)
{
    if (units < 0) units = (int)wcslen(text);
    if (units == 0) return true;
    char bytes[2 * kWidePathSize + 1];
    if (units >= kWidePathSize) return false;
    return WideToCp932(text, units, bytes, sizeof bytes) >= 0;
}

// The end of the component that starts at `from` (its backslash or the terminator).
static const wchar_t* ComponentEnd(const wchar_t* from)
{
    while (*from && *from != L'\\') ++from;
    return from;
}

int Cp932PathOf(const wchar_t* path, char* out)
{
    out[0] = 0;
    const int units = (int)wcslen(path);
    if (units >= kWidePathSize) return -1;
    char whole[2 * kWidePathSize + 1];
    int n = WideToCp932(path, units, whole, sizeof whole);
    if (n >= 0) {
        if (n > kPathLimit) return -1;
        memcpy(out, whole, (size_t)n + 1);
        return n;
    }
    // Component by component: the ones CP932 holds as written, the others
    // by their short names, which the query gives for the path up to them.
    int length = 0;
    for (const wchar_t* from = path;;) {
        const wchar_t* end = ComponentEnd(from);
        char part[2 * kWidePathSize + 1];
        int k = WideToCp932(from, (int)(end - from), part, sizeof part);
        if (k < 0) {
            wchar_t prefix[kWidePathSize];
            wchar_t shortPath[kWidePathSize];
            const int upTo = (int)(end - path);
            memcpy(prefix, path, (size_t)upTo * sizeof(wchar_t));
            prefix[upTo] = 0;
            DWORD got = shortPathName(prefix, shortPath, kWidePathSize);
            if (got == 0 || got >= kWidePathSize) return kNoCp932Form;
            const wchar_t* name = wcsrchr(shortPath, L'\\');
            name = name ? name + 1 : shortPath;
            k = WideToCp932(name, -1, part, sizeof part);
            if (k < 0) return kNoCp932Form;
        }
        if (length + k + (*end ? 1 : 0) > kPathLimit) { out[0] = 0; return -1; }
        memcpy(out + length, part, (size_t)k);
        length += k;
        if (!*end) break;
        out[length++] = '\\';
        from = end + 1;
    }
    out[length] = 0;
    return length;
}

int RealPathOf(const char* path, wchar_t* out)
{
    wchar_t written[kWidePathSize];
    if (Cp932ToWide(path, -1, written, kWidePathSize) < 0) { out[0] = 0; return -1; }
    if (!wcschr(written, L'~')) {
        wcscpy(out, written);
        return (int)wcslen(out);
    }
    // The path so far, with the long names put in, is the prefix of each query.
    int length = 0;
    for (const wchar_t* from = written;;) {
        const wchar_t* end = ComponentEnd(from);
        const int k = (int)(end - from);
        memcpy(out + length, from, (size_t)k * sizeof(wchar_t));
        out[length + k] = 0;
        const wchar_t* tilde = wmemchr(from, L'~', (size_t)k);
        wchar_t longPath[kWidePathSize];
        DWORD got = tilde ? GetLongPathNameW(out, longPath, kWidePathSize) : 0;
        if (got > 0 && got < kWidePathSize) {
            const wchar_t* name = wcsrchr(longPath, L'\\');
            name = name ? name + 1 : longPath;
            const int m = (int)wcslen(name);
            if (!FitsCp932(name, m) && length + m < kWidePathSize - 1) {
                memcpy(out + length, name, (size_t)m * sizeof(wchar_t));
                length += m;
            } else {
                length += k;
            }
        } else {
            length += k;
        }
        if (!*end || length >= kWidePathSize - 1) break;
        out[length++] = L'\\';
        from = end + 1;
    }
    out[length] = 0;
    return length;
}

int Cp932NameOf(const wchar_t* name, int units, char* out, int size)
{
    if (units < 0) units = (int)wcslen(name);
    int length = 0;
    for (int i = 0; i < units;) {
        int step = (name[i] >= 0xD800 && name[i] <= 0xDBFF && i + 1 < units
                    && name[i + 1] >= 0xDC00 && name[i + 1] <= 0xDFFF) ? 2 : 1;
        char part[8];
        int k = WideToCp932(name + i, step, part, sizeof part);
        if (k < 0) { part[0] = '_'; k = 1; }
        if (length + k >= size) break;
        memcpy(out + length, part, (size_t)k);
        length += k;
        i += step;
    }
    out[length] = 0;
    return length;
}
