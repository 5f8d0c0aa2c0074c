// The names of a dropped-files block, walked once from the first to the last.
#include "util/dropnames.h"

// Both functions share the cursor names->at: OpenDropNames sets it and must run first, then each
// successful NextDropName moves it past one terminator. A bad header or the end of the list leaves
// it at size, so later calls keep returning 0.
enum { kHeaderSize = 20, kOffsetOfWide = 16 };

static uint32_t ReadWord32(const unsigned char* p)
{
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

int OpenDropNames(DropNames* names, const void* block, size_t size)
{
    names->block = (const unsigned char*)block;
    names->size = size;
    names->at = size;
    names->wide = 0;
    if (!block || size < kHeaderSize) return 0;
    uint32_t first = ReadWord32(names->block);
    if (first < kHeaderSize || first >= size) return 0;
    names->at = first;
    names->wide = ReadWord32(names->block + kOffsetOfWide) != 0;
    return 1;
}

int NextDropName(DropNames* names, size_t* start, size_t* length)
{
    const size_t unit = names->wide ? 2 : 1;
    size_t at = names->at;
    size_t n = 0;
    for (;;) {
        // Checks the whole unit, so an odd last byte of a wide block is never read as half a unit.
        if (at + unit > names->size) {
            names->at = names->size;
            return 0;
        }
        bool zero = names->block[at] == 0 && (unit == 1 || names->block[at + 1] == 0);
        if (zero) break;
        at += unit;
        ++n;
    }
    if (n == 0) {
        names->at = names->size;
        return 0;
    }
    *start = names->at;
    *length = n;
    // Skips the terminator too: narrow "ab" at offset 20 gives start 20, length 2 and next offset
    // 23.
    names->at = at + unit;
    return 1;
}
