#!/bin/sh
# The windows at 96, 120, 144 and 192 DPI on a 1366x768 desktop: the main
# window, a question (the about box) and the result dialog of a job with a
# long output lie whole inside the work area, every control inside its
# window, and the result's buttons apart (tests/journeys/driver.exe, journey
# "dpi", in a prefix of its own whose DPI is set before each run).
# Screenshots: $build/screenshots/dpi-<DPI>-{main,about,result}.png.
set -u
build=$(cd "${1:?build folder}" && pwd)
here=$(cd "$(dirname "$0")/.." && pwd)
. "$here/tests/journeys/common.sh"
xvfb_screen=1366x768x24
need_display "$0" "$build"

need_program

prefix="$build/journeys/dpi-prefix"
make_prefix "$prefix"
root="$prefix/drive_c/qbj"
rm -rf "$root"
mkdir -p "$root/fixtures"
i=1
while [ $i -le 12 ]; do
    name=$(printf 'long-%02d.txt' $i)
    printf 'line %s\r\n' $i > "$root/fixtures/$name"
    i=$((i + 1))
done
shot_size=1366x768
failed=0
for dpi in 96 120 144 192; do
    start_wine "$prefix" "$root/shots"
    LC_ALL=ja_JP.UTF-8 wine reg add 'HKCU\Software\Wine\Explorer\Desktops' /v Default /d 1366x768 /f >/dev/null 2>&1
    LC_ALL=ja_JP.UTF-8 wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$dpi" /f >/dev/null 2>&1
    stop_wine
    start_wine "$prefix" "$root/shots"
    run_driver dpi "$(winpath "$build/bin")" 'C:\qbj' "$dpi" || { echo "FAILED: the windows at $dpi DPI (see above)"; failed=1; }
    stop_wine
done
exit $failed
