#!/bin/sh
# Makes a small self-extracting LZH program with the built UNLHA32.DLL and
# saves screenshots of its window, of its question 「上書きしますか？」 and of
# its end (the status line behind the final message) in
# Wine's virtual desktop (1366x768) under Xvfb, at the DPI given (96 when
# none; another DPI is set in a copy of the test prefix, which is removed
# afterwards):
# archivers/sfx/screenshot.sh [DPI]  ->  $QUORBEL_BUILD/screenshots/sfx-DPI.png
#                                        $QUORBEL_BUILD/screenshots/sfx-DPI-question.png
#                                        $QUORBEL_BUILD/screenshots/sfx-DPI-done.png
set -e
here=$(cd "$(dirname "$0")/../.." && pwd)
build=${QUORBEL_BUILD:-$here/build}
dpi=${1:-96}
export WINEPREFIX="$build/wineprefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
work="$build/screenshots/sfx-work"
rm -rf "$work"
mkdir -p "$work/in/ソフト" "$work/サンプル"
echo "表示" > "$work/in/表示.txt"
seq 1 20000 > "$work/in/ソフト/能力.txt"
echo "書き換えた表示" > "$work/サンプル/表示.txt"  # in the proposed destination: the question comes
win() { echo "Z:$1" | sed 's|/|\\|g'; }
printf 'u -+ -a1 -r1 -gw2 "%s" "%s"' "$(win "$work/サンプル.exe")" "$(win "$work/in")\\*" |
  iconv -f UTF-8 -t CP932 > "$work/cmd.txt"
LC_ALL=ja_JP.UTF-8 wine "$build/bin/arccmd.exe" "$build/bin/UNLHA32.DLL" "@$(win "$work/cmd.txt")" >/dev/null
if [ "$dpi" != 96 ]; then
  cp -a "$build/wineprefix" "$work/prefix"
  export WINEPREFIX="$work/prefix"
fi
out="$build/screenshots/sfx-$dpi"
# The driver waits 5 s at each window: the window, then (after OK) the
# question, then the final message.
xvfb-run -a -s "-screen 0 1366x768x24" sh -c '
  [ "$3" = 96 ] || wine reg add "HKCU\\Control Panel\\Desktop" /v LogPixels /t REG_DWORD /d "$3" /f >/dev/null
  LC_ALL=ja_JP.UTF-8 wine explorer /desktop=sfx,1366x768 "$4" -w 5000 -a n -c 0 "$2" &
  sleep ${QUORBEL_SHOT_DELAY:-4}
  import -window root "$1.png"
  sleep 5
  import -window root "$1-question.png"
  sleep 5
  import -window root "$1-done.png"
  wait
  wineserver -k' sh "$out" "$(win "$work/サンプル.exe")" "$dpi" "$build/archivers/sfx/sfx_window_driver.exe"
rm -rf "$work/prefix"
echo "$out.png $out-question.png $out-done.png"
