#!/bin/sh
# The help command opens Quorbel.chm under Wine: Quorbel.exe is started from a
# folder that holds the help file beside it, its help menu is opened with
# Alt+H and "  使い方 (&U)" chosen with U (real input from
# tests/journeys/driver.exe, SendInput); the help viewer's window must come.
# The same from a folder whose name CP932 lacks (help-Séance-자동), where F1
# must also show HTML Help inside the program.
# Screenshot: $build/screenshots/help-opens.png.
set -u
build=$(cd "${1:?build folder}" && pwd)
here=$(cd "$(dirname "$0")/.." && pwd)
. "$here/tests/journeys/common.sh"
need_display "$0" "$build"

need_program

prefix="$build/journeys/prefix"
make_prefix "$prefix"
root="$prefix/drive_c/qbj"
mkdir -p "$root"
start_wine "$prefix" "$root/shots"
run_driver help "$(winpath "$build/bin")" 'C:\qbj'
rc=$?
stop_wine
exit $rc
