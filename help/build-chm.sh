#!/bin/sh
# build-chm.sh SOURCE_DIR WORK_DIR OUTPUT: compiles the help pages into a .chm.
set -e
src=$1; work=$2; out=$3
rm -rf "$work"
mkdir -p "$work"
cp "$src"/*.html "$src"/*.css "$work"/
# HTML Help reads the contents, the index and the project in the system's
# code page.
iconv -f UTF-8 -t CP932 "$src/toc.hhc" > "$work/toc.hhc"
iconv -f UTF-8 -t CP932 "$src/index.hhk" > "$work/index.hhk"
iconv -f UTF-8 -t CP932 "$src/Quorbel.hhp" > "$work/Quorbel.hhp"
cd "$work"
chmcmd --no-html-scan Quorbel.hhp > chmcmd.log 2>&1 || { cat chmcmd.log; exit 1; }
cp Quorbel.chm "$out"
