// Work-file layout: the magic, the string sections and work-file paths, on
// byte buffers only.
#include "workfile/workformat.h"
#include <string.h>

// Works on work-file bytes and path texts purely in memory, keeping nothing between calls except
// what the caller holds in a SectionCursor. StartSections must set that cursor up before
// NextSectionString moves it through the strings, one section after another. The path functions
// count bytes but step over CP932 double-byte pairs, because a trail byte can equal a backslash or
// a letter. The encoding test at the end looks at byte-order marks first and at the content only
// without one.
const char kWorkMagic[kWorkMagicSize] = "R.T.ProgQuorbel";
const char kWorkStartMarker[kWorkMarkerSize] = "StartList";
const char kWorkEndMarker[kWorkMarkerSize] = "EndOfList";

// Lead bytes of double-byte characters in code page 932.
static inline int IsLead(unsigned char c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }
static inline unsigned char LowerAscii(unsigned char c) { return c >= 'A' && c <= 'Z' ? (unsigned char)(c + 32) : c; }

int IsWorkMagic(const unsigned char* head, size_t length)
{
    if (length < 12) return 0;
    return memcmp(head, kWorkMagic, 4) == 0 && memcmp(head + 8, kWorkMagic + 8, 4) == 0;
}

void StartSections(SectionCursor* cursor, const char* data, size_t size)
{
    cursor->data = data;
    cursor->size = size;
    cursor->position = 0;
    // Without a zero byte the marker takes up all the data, so the position goes to the end and
    // the first NextSectionString returns 0.
    if (size >= 4 && memcmp(data, "Star", 4) == 0) {
        const char* zero = (const char*)memchr(data, 0, size);
        cursor->position = zero ? (size_t)(zero - data) + 1 : size;
    }
}

int NextSectionString(SectionCursor* cursor, const char** text, size_t* length)
{
    if (cursor->position >= cursor->size) return 0;
    const char* start = cursor->data + cursor->position;
    size_t left = cursor->size - cursor->position;
    const char* zero = (const char*)memchr(start, 0, left);
    size_t n = zero ? (size_t)(zero - start) : left;
    // The position moves before the marker tests, so an end marker is already consumed when 0 is
    // returned and the next call reads the following section.
    cursor->position += zero ? n + 1 : n;
    if (n >= 8 && memcmp(start, "EndOfLis", 8) == 0) return 0;
    // A file cut inside a closing marker leaves its first bytes as a last
    // string without a terminator: that is the end, not an entry "EndOfLi".
    if (!zero && n < 8 && memcmp(start, kWorkEndMarker, n) == 0) return 0;
    *text = start;
    *length = n;
    // A lone zero byte counts as an entry of length 0. The text points into the caller's data and
    // may lack a terminator, so use the length.
    return 1;
}

size_t FitTextLength(const char* text, size_t length, size_t limit)
{
    if (length <= limit) return length;
    size_t i = 0;
    while (i < limit) {
        size_t step = IsLead((unsigned char)text[i]) ? 2 : 1;
        // With limit 4 and one single byte followed by two pairs, i goes 1, 3 and stops, since 3 +
        // 2 passes 4; 3 bytes are kept.
        if (i + step > limit) break;
        i += step;
    }
    return i;
}

// 1 when the path ends with ".QBQ", the letters in any case.
static int HasWorkExtension(const char* path, size_t n)
{
    if (n < 4 || path[n - 4] != '.') return 0;
    return LowerAscii((unsigned char)path[n - 3]) == 'q' && LowerAscii((unsigned char)path[n - 2]) == 'b'
        && LowerAscii((unsigned char)path[n - 1]) == 'q';
}

size_t FormWorkPath(char* out, size_t limit, const char* path, const char* workFolder, int* relative)
{
    size_t n = strlen(path);
    *relative = 0;
    out[0] = 0;
    if (n == 0) return 0;
    // "C:work" and "\work" fail both tests and count as relative.
    int absolute = (n >= 3 && path[1] == ':' && path[2] == '\\') || (path[0] == '\\' && path[1] == '\\');
    size_t folder = 0;
    if (!absolute) {
        *relative = 1;
        folder = strlen(workFolder);
    }
    // No separator is added, so workFolder must end in its backslash: "C:\W\" and "a" give 5 + 1 +
    // 4 = 10 bytes.
    size_t total = folder + n + (HasWorkExtension(path, n) ? 0 : 4);
    if (total > limit) return 0;
    memcpy(out, workFolder, folder);
    memcpy(out + folder, path, n);
    if (total > folder + n) memcpy(out + folder + n, ".QBQ", 4);
    out[total] = 0;
    return total;
}

void SplitWorkPath(const char* path, char* folder, size_t limit, char* name, size_t nameLimit)
{
    // The last backslash and the last dot after it, stepping over double-byte characters.
    size_t n = strlen(path);
    size_t nameStart = 0;
    for (size_t i = 0; i < n; ++i) {
        if (IsLead((unsigned char)path[i]) && i + 1 < n) { ++i; continue; }
        if (path[i] == '\\') nameStart = i + 1;
    }
    size_t dot = n;
    // Starting at the name keeps dots in folder names out of it; "a.b.QBQ" gives "a.b".
    for (size_t i = nameStart; i < n; ++i) {
        if (IsLead((unsigned char)path[i]) && i + 1 < n) { ++i; continue; }
        if (path[i] == '.') dot = i;
    }
    // A folder that is too long becomes empty instead of being cut, while the name is still filled
    // in.
    size_t f = nameStart <= limit ? nameStart : 0;
    memcpy(folder, path, f);
    folder[f] = 0;
    size_t k = FitTextLength(path + nameStart, dot - nameStart, nameLimit);
    memcpy(name, path + nameStart, k);
    name[k] = 0;
}

int SameTextIgnoringCase(const char* a, const char* b)
{
    for (size_t i = 0;; ++i) {
        unsigned char x = (unsigned char)a[i], y = (unsigned char)b[i];
        if (LowerAscii(x) != LowerAscii(y)) return 0;
        if (!x) return 1;
        if (IsLead(x)) {
            // The trail byte is compared as it is.
            ++i;
            // Folding case here would make different characters equal, such as 0x83 0x41 and 0x83
            // 0x61.
            if (a[i] != b[i]) return 0;
            if (!a[i]) return 1;
        }
    }
}

int IsValidUtf8(const unsigned char* data, size_t size, int* ascii)
{
    *ascii = 1;
    for (size_t i = 0; i < size;) {
        const unsigned char c = data[i];
        if (c < 0x80) { ++i; continue; }
        *ascii = 0;
        size_t n;
        uint32_t value, least;
        if (c >= 0xC2 && c <= 0xDF) { n = 1; value = c & 0x1F; least = 0x80; }
        else if (c >= 0xE0 && c <= 0xEF) { n = 2; value = c & 0x0F; least = 0x800; }
        else if (c >= 0xF0 && c <= 0xF4) { n = 3; value = c & 0x07; least = 0x10000; }
        else return 0;
        // A sequence cut off by the end of the data is invalid; i is below size, so the
        // subtraction cannot wrap.
        if (size - i - 1 < n) return 0;
        for (size_t k = 1; k <= n; ++k) {
            const unsigned char t = data[i + k];
            if ((t & 0xC0) != 0x80) return 0;
            value = value << 6 | (t & 0x3F);
        }
        // The bytes E0 80 80 decode to 0, below the least value 0x800 for three bytes, and are
        // refused as overlong.
        if (value < least || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0;
        i += n + 1;
    }
    return 1;
}

ListTextEncoding DetectListTextEncoding(const unsigned char* data, size_t size, size_t* skip)
{
    *skip = 0;
    if (size >= 3 && data[0] == 0xEF && data[1] == 0xBB && data[2] == 0xBF) {
        *skip = 3;
        return ListTextEncoding::Utf8;
    }
    if (size >= 2 && data[0] == 0xFF && data[1] == 0xFE) {
        *skip = 2;
        return ListTextEncoding::Utf16LE;
    }
    if (size >= 2 && data[0] == 0xFE && data[1] == 0xFF) {
        *skip = 2;
        return ListTextEncoding::Utf16BE;
    }
    int ascii = 1;
    // One invalid sequence anywhere makes the whole text CP932, as does empty or pure ASCII data.
    if (IsValidUtf8(data, size, &ascii) && !ascii) return ListTextEncoding::Utf8;
    return ListTextEncoding::Cp932;
}
