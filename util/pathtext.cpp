// Path and text operations on zero-terminated CP932 byte strings (no Win32 here).
#include "util/pathtext.h"
#include <string.h>
#include <wchar.h>

// Walks the text from its start so that a trail byte (which may be 0x5C, the
// backslash) is never taken for a separator. A lead byte right before the
// terminator counts as a single byte.
char* FindLastSeparator(char* text, uint32_t flags)
{
    const unsigned char separator = (unsigned char)(flags & 0xFF);
    char* last = nullptr;
    for (char* p = text; *p; ++p) {
        unsigned char c = (unsigned char)*p;
        if (c == separator)
            last = p;
        else if (IsLeadByte(c) && p[1])
            ++p;
    }
    if (!last) return text;
    if (flags & (kSepCutAfter | kSepNoCut)) ++last;
    if (!(flags & kSepNoCut)) *last = 0;
    return last;
}

int EndsWithSeparator(const char* path)
{
    if (!path[0]) return 0;
    return *FindLastSeparator(const_cast<char*>(path), kSepNoCut | '\\') == 0;
}

size_t TextLength(const char* text) { return strlen(text); }
size_t TextLength(const wchar_t* text) { return wcslen(text); }

wchar_t* CopyText(wchar_t* destination, const wchar_t* source)
{
    const size_t n = wcslen(source);
    memmove(destination, source, (n + 1) * sizeof(wchar_t));
    return destination + n;
}

// Mode 0 makes the path end in a backslash; a positive mode removes it except
// from a root (C:\) and adds it to a bare drive (C:); a negative mode acts like
// a positive one on a path without one, and otherwise points at the backslash.
template <typename Char>
static Char* NormalizeTrailing(Char* path, int mode)
{
    size_t length = TextLength(path);
    Char* end = path + length;
    if (length == 0) return path;
    const bool trailing = EndsWithSeparator(path) != 0;
    if (trailing) {
        if (mode == 0) return end;
        if (mode < 0) return end - 1;
        if (length >= 4) {
            end[-1] = 0;
            return end - 1;
        }
        return end;
    }
    if (mode != 0 && length > 2) return end;
    end[0] = '\\';
    end[1] = 0;
    return end + 1;
}

char* NormalizeTrailingSeparator(char* path, int mode) { return NormalizeTrailing(path, mode); }

wchar_t* NormalizeTrailingSeparator(wchar_t* path, int mode) { return NormalizeTrailing(path, mode); }

// Length of the longest prefix of text, at most limit bytes, that does not end
// inside a double-byte character.
static size_t WholeCharacters(const char* text, size_t limit)
{
    size_t i = 0;
    while (text[i] && i < limit) {
        size_t step = (IsLeadByte((unsigned char)text[i]) && text[i + 1]) ? 2 : 1;
        if (i + step > limit) break;
        i += step;
    }
    return i;
}

// The source may lie later in the same buffer than the destination (texts are
// moved towards the start in place), so the copy runs forwards byte by byte.
char* CopyText(char* destination, const char* source)
{
    size_t length;
    if (!destination) {
        size_t room = 0;
        destination = WorkFolderScratch(&room);
        length = room ? WholeCharacters(source, room - 1) : 0;
        if (!room) return destination;
    } else {
        length = strlen(source);
    }
    for (size_t i = 0; i < length; ++i) destination[i] = source[i];
    destination[length] = 0;
    return destination + length;
}

// Two passes: count the bare line feeds, then move every byte to its final
// place from the end backwards, so the text is shifted only once.
char* ExpandLineBreaks(char* text)
{
    size_t length = 0, bare = 0;
    for (; text[length]; ++length)
        if (text[length] == '\n' && (length == 0 || text[length - 1] != '\r')) ++bare;
    if (!bare) return text + length;
    size_t to = length + bare;
    for (size_t from = length + 1; from-- > 0;) {
        char c = text[from];
        text[to] = c;
        if (c == '\n' && (from == 0 || text[from - 1] != '\r')) text[--to] = '\r';
        if (to == from) break;  // everything before is already in place
        --to;
    }
    return text + length + bare;
}

// The extension is looked for in the last five bytes only: the first dot there
// that has at least one byte after it. Trail bytes are never a dot, so no
// double-byte character is split. Capitals A to Z are folded to lower case.
uint32_t ReadExtensionTag(char* path, int cut, uint32_t none)
{
    size_t length = strlen(path);
    char* end = path + length;
    char* p = length > 5 ? end - 5 : path;
    for (; p + 1 < end; ++p) {
        if (*p != '.') continue;
        uint32_t tag = 0;
        int shift = 0;
        for (const char* e = p + 1; e < end && shift < 32; ++e, shift += 8) {
            unsigned char c = (unsigned char)*e;
            if (c >= 'A' && c <= 'Z') c = (unsigned char)(c + ('a' - 'A'));
            tag |= (uint32_t)c << shift;
        }
        if (cut) *p = 0;
        return tag;
    }
    return none;
}

// Starts: "X:\" (the path begins at X, which must lie in the text) and "\\"
// after a byte of at most 0x39 or at the very start. A trail byte 0x5C never
// starts a path: its lead byte is above 0x39 and no trail byte is a colon.
// Scanning resumes three bytes after each start, never past the terminator.
int FindPathSpans(const char* text, void (*found)(size_t start, size_t end, void* data), void* data)
{
    const size_t length = strlen(text);
    int count = 0;
    bool open = false;
    size_t start = 0;
    auto finish = [&](size_t end) {
        while (end > start && (text[end - 1] == ' ' || text[end - 1] == '"')) --end;
        found(start, end, data);
        ++count;
    };
    size_t i = 0;
    while (i < length) {
        if (text[i] != '\\') { ++i; continue; }
        size_t at;
        if (i >= 2 && text[i - 1] == ':')
            at = i - 2;
        else if (text[i + 1] == '\\' && (i == 0 || (unsigned char)text[i - 1] <= 0x39))
            at = i;
        else { ++i; continue; }
        if (open) finish(at);
        open = true;
        start = at;
        i = at + 3 < length ? at + 3 : length;
    }
    if (open) finish(length);
    return count;
}

// ---- Path helpers on real paths ------------------------------------------------

wchar_t* FindLastSeparator(wchar_t* text, uint32_t flags)
{
    wchar_t* last = wcsrchr(text, (wchar_t)(flags & 0xFF));
    if (!last) return text;
    if (flags & (kSepCutAfter | kSepNoCut)) ++last;
    if (!(flags & kSepNoCut)) *last = 0;
    return last;
}

int EndsWithSeparator(const wchar_t* path)
{
    const size_t length = wcslen(path);
    return length && path[length - 1] == L'\\';
}

uint32_t ReadExtensionTag(wchar_t* path, int cut, uint32_t none)
{
    const size_t length = wcslen(path);
    wchar_t* end = path + length;
    wchar_t* p = length > 5 ? end - 5 : path;
    for (; p + 1 < end; ++p) {
        if (*p != L'.') continue;
        uint32_t tag = 0;
        int shift = 0;
        for (const wchar_t* e = p + 1; e < end && shift < 32; ++e, shift += 8) {
            wchar_t c = *e;
            if (c >= 0x80) {
                tag = kOtherExtensionTag;
                break;
            }
            if (c >= L'A' && c <= L'Z') c = (wchar_t)(c + (L'a' - L'A'));
            tag |= (uint32_t)c << shift;
        }
        if (cut) *p = 0;
        return tag;
    }
    return none;
}
