// Speed of the file list with many entries: a drop, the refresh, the four
// sorts, removing half of the list and inverting the selection. Run under
// Wine: bench_filelist.exe [counts...] (default 10000 50000).
#include "tests/support/testsupport.h"
#include "lists/filelist.h"
#include "util/pathtext.h"
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

// The counter frequency is fetched once and kept in a static. The result has no fixed origin, so
// only the difference between two calls means anything.
static double Seconds()
{
    static LARGE_INTEGER frequency;
    if (!frequency.QuadPart) QueryPerformanceFrequency(&frequency);
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return (double)now.QuadPart / (double)frequency.QuadPart;
}

// Paths of missing files in a few hundred folders: mixed case, some
// double-byte names, and about one in eight a duplicate of an earlier one.
static std::vector<std::string> MakePaths(int count)
{
    static const char* const stems[] = { "report", "Report", "DATA", "data", "表計算", "ソース", "能力", "zeta", "Alpha" };
    static const char* const exts[] = { ".txt", ".TXT", ".lzh", ".zip", ".7z", ".doc", ".dat" };
    // The fixed seed gives every run of the program the same number sequence, so timings can be
    // compared between runs.
    uint32_t seed = 2024;
    auto next = [&seed](uint32_t range) {
        seed = seed * 1103515245u + 12345u;
        // The low bits of such a generator repeat after short cycles, so the lowest eight are
        // dropped before the remainder is taken.
        return (seed >> 8) % range;
    };
    std::vector<std::string> paths;
    paths.reserve(count);
    char buffer[kPathSize];
    for (int i = 0; i < count; ++i) {
        // The first nine paths are always newly made. After that, paths holds exactly i entries
        // here, so next(i) always lands on an existing one.
        if (i > 8 && next(8) == 0) {
            paths.push_back(paths[next((uint32_t)i)]);
            continue;
        }
        wsprintfA(buffer, "C:\\bench\\Folder%03u\\%s_%05u%s", next(300), stems[next(9)], next(100000), exts[next(7)]);
        paths.push_back(buffer);
    }
    return paths;
}

static void Fill(const std::vector<std::string>& paths)
{
    SendMessageA(app.fileList, WM_SETREDRAW, FALSE, 0);
    SendMessageA(app.fileList, LB_RESETCONTENT, 0, 0);
    // Reserves list box memory up front, at 40 bytes a path: "C:\bench\Folder123\report_00042.txt"
    // takes 36 with its terminator.
    SendMessageA(app.fileList, LB_INITSTORAGE, paths.size(), paths.size() * 40);
    for (const std::string& p : paths) SendMessageA(app.fileList, LB_ADDSTRING, 0, (LPARAM)p.c_str());
    SendMessageA(app.fileList, WM_SETREDRAW, TRUE, 0);
    RefreshList();
}

// Selects entries 0, 2, 4 and so on, so five entries give three selected. The loop runs to
// app.listCount, so Run calls Fill first.
static void SelectHalf()
{
    SendMessageA(app.fileList, WM_SETREDRAW, FALSE, 0);
    for (int i = 0; i < app.listCount; i += 2) SendMessageA(app.fileList, LB_SETSEL, TRUE, i);
    SendMessageA(app.fileList, WM_SETREDRAW, TRUE, 0);
}

static void Report(const char* what, int count, double seconds)
{
    printf("%-36s %6d entries  %8.3f s\n", what, count, seconds);
    // Flushed so that each result shows at once, even when output goes to a pipe or file.
    fflush(stdout);
}

// Each step prepares its list before the clock is read, so that only the measured call counts.
static void Run(int count)
{
    std::vector<std::string> paths = MakePaths(count);
    SendMessageA(app.fileList, LB_RESETCONTENT, 0, 0);
    RefreshList();

    HDROP drop = MakeDrop(paths);
    double t = Seconds();
    AddDroppedFiles(drop, -1);
    Report("drop (AddDroppedFiles, refresh)", app.listCount, Seconds() - t);

    t = Seconds();
    RefreshList();
    Report("RefreshList()", app.listCount, Seconds() - t);

    struct { int descending, byName; const char* name; } sorts[] = {
        { 0, 0, "SortList ascending, whole entry" },
        { 1, 0, "SortList descending, whole entry" },
        { 0, 1, "SortList ascending, by name" },
        { 1, 1, "SortList descending, by name" },
    };
    for (auto& s : sorts) {
        // Refilled before each sort, since otherwise it would start from the order the previous
        // one left.
        Fill(paths);
        t = Seconds();
        SortList(s.descending, s.byName);
        Report(s.name, app.listCount, Seconds() - t);
    }

    Fill(paths);
    SelectHalf();
    t = Seconds();
    InvertSelection();
    Report("InvertSelection", app.listCount, Seconds() - t);

    Fill(paths);
    SelectHalf();
    t = Seconds();
    RemoveEntries(Entries::Selected);
    // Reports the requested count, as the list has already been shortened by the time this line is
    // printed.
    Report("RemoveEntries, half selected", count, Seconds() - t);
}

int main(int argc, char** argv)
{
    CreateTestMainWindow(7);
    if (!app.mainWindow) return 1;
    if (argc > 1) {
        for (int i = 1; i < argc; ++i) Run(atoi(argv[i]));
    } else {
        Run(10000);
        Run(50000);
    }
    DestroyWindow(app.mainWindow);
    return 0;
}
