// Speed of the folder walk behind a folder's list tip: CountFolderContents
// over a tree (bench/folderwalk.sh makes one of 10,000 files in 1,000
// folders and times `find | wc` over the same tree). Run under Wine:
// bench_folderwalk.exe [folder] [runs] (default C:\qbwalk, 5 runs).
#include "app/appstate.h"
#include "lists/listtips.h"
#include <algorithm>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <vector>

static double Seconds()
{
    static LARGE_INTEGER frequency;
    if (!frequency.QuadPart) QueryPerformanceFrequency(&frequency);
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return (double)now.QuadPart / (double)frequency.QuadPart;
}

int main(int argc, char** argv)
{
    const char* folder = argc > 1 ? argv[1] : "C:\\qbwalk";
    const int runs = argc > 2 ? atoi(argv[2]) : 5;
    ResetAppState();
    if (strlen(folder) >= kPathSize - 3) return 2;
    std::vector<double> times;
    FolderTally tally = {};
    char path[kPathSize];
    for (int i = 0; i < runs; ++i) {
        strcpy(path, folder);
        tally = FolderTally{};
        const double start = Seconds();
        const int completed = CountFolderContents(path, path + strlen(path), &tally);
        times.push_back((Seconds() - start) * 1000.0);
        if (!completed) return 3;
    }
    std::sort(times.begin(), times.end());
    printf("walk %s: %u files, %u folders, %llu bytes; %d runs, best %.1f ms, median %.1f ms\n", folder,
           tally.files, tally.folders, (unsigned long long)tally.bytes, runs, times.front(), times[times.size() / 2]);

    strcpy(path, folder);
    const double start = Seconds();
    FormatFileTip(path);
    const double tipTime = (Seconds() - start) * 1000.0;
    // The tip text is CP932; its second line is plain ASCII apart from two words.
    const char* second = strchr(app.tipText, '\n');
    printf("tip (%.1f ms): %s\n", tipTime, second ? second + 1 : app.tipText);
    return 0;
}
