#!/bin/sh
# The about text's build date is the source's own: the date (UTC) of the last
# commit, or SOURCE_DATE_EPOCH when that is set; and the text names no
# contact address.
set -u
build=${1:?build folder}
here=$(cd "$(dirname "$0")/.." && pwd)
about="$build/about.rc"
[ -f "$about" ] || { echo "FAILED: $about was not made"; exit 1; }
failed=0
line=$(grep IDS_ABOUT "$about")
case "$line" in
    *@*) echo "FAILED: the about text holds an address: $line"; failed=1 ;;
esac
if [ -n "${SOURCE_DATE_EPOCH:-}" ]; then
    expected=$(date -u -d "@$SOURCE_DATE_EPOCH" +%Y-%m-%d)
elif stamp=$(git -C "$here" log -1 --format=%ct 2>/dev/null) && [ -n "$stamp" ]; then
    expected=$(date -u -d "@$stamp" +%Y-%m-%d)
else
    echo "not a git checkout and no SOURCE_DATE_EPOCH: the date is the day of configuring"
    exit $failed
fi
case "$line" in
    *"$expected"*) echo "ok: the build date is $expected" ;;
    *) echo "FAILED: the about text does not carry the date $expected: $line"; failed=1 ;;
esac
exit $failed
