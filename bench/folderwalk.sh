#!/bin/sh
# The folder walk of a list tip against `find | wc` over the same tree of
# 10,000 files in 1,000 folders (10 folders of 99 subfolders, 10 files in
# each). Usage: bench/folderwalk.sh [build folder]; the tree is made once
# in the build's Wine prefix as C:\qbwalk.
set -e
here=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$here/build}" && pwd)
export WINEPREFIX="$build/wineprefix"
tree="$WINEPREFIX/drive_c/qbwalk"
cmake --build "$build" --target bench_folderwalk >/dev/null
if [ ! -f "$tree/.complete" ]; then
    rm -rf "$tree"
    python3 - "$tree" <<'PY'
import os, sys
root = sys.argv[1]
n = 0
for top in range(10):
    for sub in range(100):
        folder = os.path.join(root, "top%02d" % top) if sub == 0 else os.path.join(root, "top%02d" % top, "sub%02d" % sub)
        os.makedirs(folder, exist_ok=True)
        for f in range(10):
            with open(os.path.join(folder, "file%02d.dat" % f), "wb") as out:
                out.write(b"x" * (n % 4096))
            n += 1
PY
    touch "$tree/.complete"
fi
# The marker file is one more file for both counts.
"$here/scripts/wine-exec" "$build/bench/bench_folderwalk.exe" 'C:\qbwalk' 5 2>/dev/null | tr -d '\r'
best=""
for i in 1 2 3 4 5; do
    start=$(date +%s%N)
    count=$(find "$tree" | wc -l)
    end=$(date +%s%N)
    ms=$(( (end - start) / 1000000 ))
    if [ -z "$best" ] || [ "$ms" -lt "$best" ]; then best=$ms; fi
done
echo "find | wc -l: $count lines (the tree itself, folders and files); best of 5: $best ms"
