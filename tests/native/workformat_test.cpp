// The work-file section reader and path forming, built natively with the
// address and undefined-behaviour sanitizers (tests/test_workformat_native.sh):
// - random data in buffers of exactly its size: no read past the data, every
//   string lies inside it, sections end where the markers or the data end,
//   and formed paths and names stay inside their buffers;
// - a state file cut at every length: the list holds exactly the saved
//   entries that begin before the cut, each whole when it ends before the
//   cut and cut short otherwise;
// - the settings section after the lists: its bytes, and where it is read.
#include "workfile/workformat.h"
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <string>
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

static void RandomData()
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
        if (ReadMoreSettings(block, size) & ~(uint32_t)kMoreAddPassword) abort();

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
}

static std::string Z(const std::string& s) { return s + std::string(1, '\0'); }

// The list section of the data after the head as the state-file reader takes
// it: the destination and wildcard sections passed over, each string cut to
// what an entry holds.
static std::vector<std::string> ListOf(const char* data, size_t size)
{
    SectionCursor cursor;
    StartSections(&cursor, data, size);
    const char* text;
    size_t length;
    for (int c = 0; c < 2; ++c)
        while (NextSectionString(&cursor, &text, &length)) {}
    std::vector<std::string> list;
    while (NextSectionString(&cursor, &text, &length))
        list.push_back(std::string(text, FitTextLength(text, length, kWorkEntryLimit)));
    return list;
}

static std::string Joined(const std::vector<std::string>& v)
{
    std::string s;
    for (const std::string& e : v) s += "[" + e + "]";
    return s;
}

// A state file as the writer lays it out (the settings block left zero),
// with ten entries, cut at every length up to its whole size (a cut inside
// the closing marker adds no entry).
static int CutStateFile()
{
    std::string file = Z(kWorkMagic) + std::string(kWorkHeadSize - kWorkMagicSize, '\0');
    file += Z(kWorkStartMarker) + Z("C:\\saved\\out.lzh") + Z("C:\\saved\\") + Z("D:\\older\\") + Z(kWorkEndMarker);
    file += Z("*.txt") + Z("*.c") + Z(kWorkEndMarker);
    std::vector<std::string> entries;
    std::vector<size_t> at;
    for (int i = 0; i < 10; ++i) {
        entries.push_back("C:\\qbhostile\\entry" + std::to_string(i) + ".txt");
        at.push_back(file.size());
        file += Z(entries.back());
    }
    file += Z(kWorkEndMarker);

    int failures = 0;
    for (size_t cut = 0; cut <= file.size(); ++cut) {
        int magic = IsWorkMagic((const unsigned char*)file.data(), cut);
        if (magic != (cut >= 12)) {
            printf("cut at %zu: magic expected %d, got %d\n", cut, cut >= 12, magic);
            ++failures;
        }
        if (cut < (size_t)kWorkHeadSize) continue;
        // The data of exactly its size on the heap, as the reader holds it.
        size_t size = cut - kWorkHeadSize;
        char* data = (char*)malloc(size + 1);
        memcpy(data, file.data() + kWorkHeadSize, size);
        data[size] = 0;
        std::vector<std::string> got = ListOf(data, size);
        free(data);
        std::vector<std::string> expected;
        for (size_t i = 0; i < entries.size(); ++i)
            if (at[i] < cut) expected.push_back(entries[i].substr(0, cut - at[i]));
        // Every entry that ends before the cut is kept whole.
        size_t whole = 0;
        while (whole < entries.size() && at[whole] + entries[whole].size() <= cut) ++whole;
        bool keptWhole = got.size() >= whole;
        for (size_t i = 0; keptWhole && i < whole; ++i) keptWhole = got[i] == entries[i];
        if (got != expected || !keptWhole) {
            printf("cut at %zu: expected %s, got %s (%zu entries end before the cut)\n", cut,
                   Joined(expected).c_str(), Joined(got).c_str(), whole);
            ++failures;
        }
    }
    return failures;
}

// The settings after the lists: written only when one is on, read only where
// the three sections end, names the reader does not know passed over.
static int MoreSettings()
{
    int failures = 0;
    char out[kWorkMoreSizeLimit];
    memset(out, 'Z', sizeof out);
    if (FormMoreSettings(0, out) != 0 || out[0] != 'Z') {
        puts("more settings: none on must write nothing");
        ++failures;
    }
    const std::string section = Z("MoreSettings") + Z("AddPassword") + Z(kWorkEndMarker);
    size_t n = FormMoreSettings(kMoreAddPassword, out);
    if (std::string(out, n) != section) {
        printf("more settings: wrote %zu bytes, not the %zu expected\n", n, section.size());
        ++failures;
    }
    if (FormMoreSettings(0xFFFFFFFFu, out) > kWorkMoreSizeLimit) {
        puts("more settings: every bit on outgrows the limit");
        ++failures;
    }

    const std::string lists = Z(kWorkStartMarker) + Z("C:\\o.zip") + Z(kWorkEndMarker) + Z("*") + Z(kWorkEndMarker)
                            + Z("C:\\in\\a.txt") + Z(kWorkEndMarker);
    struct Row {
        const char* name;
        std::string data;
        uint32_t expected;
    };
    const Row rows[] = {
        { "no section", lists, 0 },
        { "the section", lists + section, kMoreAddPassword },
        { "an unknown name first", lists + Z("MoreSettings") + Z("Later") + Z("AddPassword") + Z(kWorkEndMarker),
          kMoreAddPassword },
        { "no end marker at the data's end", lists + Z("MoreSettings") + "AddPassword", kMoreAddPassword },
        { "a name cut short", lists + Z("MoreSettings") + "AddPass", 0 },
        { "another section name", lists + Z("MoreSettingsX") + Z("AddPassword") + Z(kWorkEndMarker), 0 },
        { "the strings in the list section", Z(kWorkStartMarker) + Z("") + Z(kWorkEndMarker) + Z("") + Z(kWorkEndMarker)
          + Z("MoreSettings") + Z("AddPassword") + Z(kWorkEndMarker), 0 },
        { "a list without its end marker", Z(kWorkStartMarker) + Z("") + Z(kWorkEndMarker) + Z("") + Z(kWorkEndMarker)
          + Z("C:\\a") + Z("MoreSettings") + Z("AddPassword"), 0 },
    };
    for (const Row& r : rows) {
        char* data = (char*)malloc(r.data.size() + 1);
        memcpy(data, r.data.data(), r.data.size());
        uint32_t got = ReadMoreSettings(data, r.data.size());
        free(data);
        if (got != r.expected) {
            printf("more settings, %s: expected %u, got %u\n", r.name, r.expected, got);
            ++failures;
        }
    }
    return failures;
}

int main()
{
    RandomData();
    int failures = CutStateFile() + MoreSettings();
    if (failures) {
        printf("%d failure(s)\n", failures);
        return 1;
    }
    puts("ok");
    return 0;
}
