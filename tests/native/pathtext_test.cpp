// The byte-level path and drop-block code, built natively with the address
// and undefined-behaviour sanitizers (tests/test_pathtext_native.sh) and fed
// random texts: no read or write outside the buffers, the found paths lie
// inside the text, the drop-name walk stays inside its block, and the
// in-place operations keep their promises.
#include "util/pathtext.h"
#include "util/dropnames.h"
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <vector>

static char scratch[260];
static const char* workFolder = "C:\\work\\";
char* WorkFolderScratch(size_t* room)
{
    size_t n = strlen(workFolder);
    memcpy(scratch, workFolder, n + 1);
    *room = sizeof scratch - n;
    return scratch + n;
}

static uint32_t seed = 1;
static uint32_t Next(uint32_t range)
{
    seed = seed * 1103515245u + 12345u;
    return (seed >> 8) % range;
}

// Bytes that matter to the scanners, and any byte at all now and then.
static unsigned char RandomByte()
{
    static const unsigned char common[] = { '\\', ':', '"', ' ', '.', 'a', 'Z', '1', '\n', '\r',
                                            0x95, 0x83, 0x94, 0x5C, 0x81, 0xFC, 0xE0, 0x9F, 0x40 };
    if (Next(6) == 0) return (unsigned char)(1 + Next(255));
    return common[Next(sizeof common)];
}

struct Spans { size_t length; size_t last; int count; };
static void Check(size_t start, size_t end, void* data)
{
    Spans* s = (Spans*)data;
    if (start > end || end > s->length || start < s->last) { fprintf(stderr, "bad span\n"); abort(); }
    s->last = start;
    ++s->count;
}

int main()
{
    for (int round = 0; round < 200000; ++round) {
        size_t n = Next(round % 10 == 0 ? 300 : 24);
        std::vector<char> text(n + 1);
        for (size_t i = 0; i < n; ++i) {
            unsigned char c = RandomByte();
            text[i] = (char)(c ? c : 'x');
        }
        text[n] = 0;

        // Exactly sized heap copies, so the sanitizer sees any overrun.
        std::vector<char> a(text);
        Spans s = { n, 0, 0 };
        int found = FindPathSpans(a.data(), Check, &s);
        if (found != s.count || memcmp(a.data(), text.data(), n + 1)) abort();

        std::vector<char> b(text);
        char* at = FindLastSeparator(b.data(), kSepNoCut | '\\');
        if (at < b.data() || at > b.data() + n) abort();
        at = FindLastSeparator(b.data(), kSepCutAfter | '\\');
        if (at < b.data() || at > b.data() + n) abort();

        std::vector<char> c(text);
        c.push_back(0);  // room for one backslash
        for (int mode = -1; mode <= 1; ++mode) {
            std::vector<char> d(c);
            char* end = NormalizeTrailingSeparator(d.data(), mode);
            if (end < d.data() || end > d.data() + n + 1) abort();
        }

        std::vector<char> e(text);
        ReadExtensionTag(e.data(), (int)Next(2), 1);

        size_t bare = 0;
        for (size_t i = 0; i < n; ++i) bare += text[i] == '\n' && (i == 0 || text[i - 1] != '\r');
        std::vector<char> f(n + bare + 1);
        memcpy(f.data(), text.data(), n + 1);
        char* fend = ExpandLineBreaks(f.data());
        if (fend != f.data() + n + bare || *fend) abort();
        for (size_t i = 0; i < n + bare; ++i)
            if (f[i] == '\n' && (i == 0 || f[i - 1] != '\r')) abort();

        CopyText(nullptr, text.data());
        if (strlen(scratch) >= sizeof scratch) abort();

        std::vector<unsigned char> block(n);
        for (size_t i = 0; i < n; ++i) block[i] = (unsigned char)(Next(3) ? text[i] : 0);
        if (n >= 4 && Next(2)) { block[0] = (unsigned char)(20 + Next(8)); block[1] = block[2] = block[3] = 0; }
        DropNames names;
        if (OpenDropNames(&names, block.data(), block.size())) {
            size_t start, length;
            size_t unit = names.wide ? 2 : 1;
            while (NextDropName(&names, &start, &length))
                if (start + (length + 1) * unit > block.size()) abort();
        }
    }
    puts("ok");
    return 0;
}
