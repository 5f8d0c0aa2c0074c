#!/bin/sh
# Makes a small self-extracting LZH program with the built UNLHA32.DLL and
# saves a screenshot of its window in Wine's virtual desktop under Xvfb:
# archivers/sfx/screenshot.sh  ->  $QUORBEL_BUILD/screenshots/sfx.png
set -e
here=$(cd "$(dirname "$0")/../.." && pwd)
build=${QUORBEL_BUILD:-$here/build}
export WINEPREFIX="$build/wineprefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
work="$build/screenshots/sfx-work"
rm -rf "$work"
mkdir -p "$work/in/ソフト"
echo "表示" > "$work/in/表示.txt"
seq 1 20000 > "$work/in/ソフト/能力.txt"
win() { echo "Z:$1" | sed 's|/|\\|g'; }
printf 'u -+ -a1 -r1 -gw2 "%s" "%s"' "$(win "$work/サンプル.exe")" "$(win "$work/in")\\*" |
  iconv -f UTF-8 -t CP932 > "$work/cmd.txt"
LC_ALL=ja_JP.UTF-8 wine "$build/bin/arccmd.exe" "$build/bin/UNLHA32.DLL" "@$(win "$work/cmd.txt")" >/dev/null
out="$build/screenshots/sfx.png"
xvfb-run -a -s "-screen 0 1024x768x24" sh -c '
  LC_ALL=ja_JP.UTF-8 wine explorer /desktop=sfx,800x600 "$2" &
  sleep ${QUORBEL_SHOT_DELAY:-5}
  import -window root "$1"
  wineserver -k' sh "$out" "$work/サンプル.exe"
echo "$out"
