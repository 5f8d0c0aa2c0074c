// The work-file section reader and path forming, built natively with the
// address and undefined-behaviour sanitizers (tests/test_workformat_native.sh)
// and fed random data in buffers of exactly its size: no read past the data,
// every string lies inside it, sections end where the markers or the data
// end, and formed paths and names stay inside their buffers.
#include "workfile/workformat.h"
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <vector>

static uint32_t seed = 7;
static uint32_t Next(uint32_t range)
{
    seed = seed * 1103515245u + 12345u;
    return (seed >> 8) % range;
}

// Pieces that matter to the reader, and any byte now and then.
static void AddPiece(std::vector<char>& data)
{
    static const char* const pieces[] = { "EndOfList", "EndOfLis", "EndOf", "StartList", "Star", "C:\\a", "\x95\\",
                                          "\x81", "", "*.txt" };
    switch (Next(4)) {
    case 0: data.push_back((char)Next(256)); break;
    case 1: data.push_back(0); break;
    default: {
        const char* p = pieces[Next(sizeof pieces / sizeof pieces[0])];
        data.insert(data.end(), p, p + strlen(p));
        if (Next(3)) data.push_back(0);
    }
    }
}

int main()
{
    for (int round = 0; round < 200000; ++round) {
        std::vector<char> data;
        int pieces = (int)Next(24);
        for (int i = 0; i < pieces; ++i) AddPiece(data);
        // An exact-size heap copy, so that one byte too far is caught.
        size_t size = data.size();
        char* block = (char*)malloc(size ? size : 1);
        if (size) memcpy(block, data.data(), size);

        SectionCursor cursor;
        StartSections(&cursor, block, size);
        for (int section = 0; section < 4; ++section) {
            const char* text;
            size_t length;
            int strings = 0;
            while (NextSectionString(&cursor, &text, &length)) {
                if (text < block || text + length > block + size) abort();
                if (length >= 8 && memcmp(text, "EndOfLis", 8) == 0) abort();
                if (text + length < block + size && text[length] != 0) abort();
                size_t kept = FitTextLength(text, length, kWorkEntryLimit);
                if (kept > length || kept > kWorkEntryLimit) abort();
                if (++strings > (int)size + 1) abort();
            }
            if (cursor.position > size) abort();
        }
        if (IsWorkMagic((const unsigned char*)block, size) && size < 12) abort();

        // Paths from the same bytes, cut at their first zero.
        std::vector<char> path(data.begin(), data.end());
        path.push_back(0);
        char out[300];
        int relative = 0;
        size_t limit = 1 + Next(259);
        memset(out, 'Z', sizeof out);
        size_t n = FormWorkPath(out, limit, path.data(), "C:\\work\\", &relative);
        if (n > limit || strlen(out) != n || out[limit + 1] != 'Z') abort();
        if (n) {
            char folder[260], name[52];
            SplitWorkPath(out, folder, 259, name, kWorkNameLimit);
            if (strlen(folder) > 259 || strlen(name) > kWorkNameLimit) abort();
            if (!SameTextIgnoringCase(out, out)) abort();
        }
        free(block);
    }
    puts("ok");
    return 0;
}
