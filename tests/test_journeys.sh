#!/bin/sh
# End-to-end journeys: the built Quorbel.exe with the real UNLHA32.DLL and
# 7-zip32.dll, driven from outside by tests/journeys/driver.exe with real
# input (SendInput) inside Wine's virtual desktop, in a prefix of its own.
# The driver checks what the windows show and the files left on C:; here lhasa
# and 7zz check the archives. Screenshots go to $build/screenshots/journey-*.png.
#   1 first start, state file, next start at the same place
#   2 paths handed over by a second start, execute, ZIP
#   3 one archive on the command line: extracted hidden
#   4 an existing destination: update, overwrite, cancel
#   5 right click on execute: result dialog and its copy button
#   6 menus with the keyboard and the mouse, a work file from the work list
#   7 the list: Ctrl+V, Ctrl+A, Delete, sort, a missing entry at execute
#   8 the looks: list tip, history drop-down, about box, file dialog, folder browser
set -u
build=$(cd "${1:?build folder}" && pwd)
here=$(cd "$(dirname "$0")/.." && pwd)
. "$here/tests/journeys/common.sh"
need_display "$0" "$build"

need_program
need_tools lhasa 7zz jlha import

prefix="$build/journeys/prefix"
make_prefix "$prefix"
c="$prefix/drive_c"
root="$c/qbj"
# The programs of the journeys start without a state file: their output
# folder is the desktop.
desktop=$(ls -d "$c"/users/*/Desktop 2>/dev/null | grep -v /Public/ | head -n 1)
failed=0
fail() { echo "FAILED: $*"; failed=1; }

# Input files, and two archives made by other tools for journey 3.
rm -rf "$root"
fixtures="$root/fixtures"
mkdir -p "$fixtures"
(
    cd "$fixtures" || exit 1
    i=0
    while [ $i -lt 40 ]; do echo "第$i 四半期の売上報告：東京・大阪・名古屋"; i=$((i + 1)); done |
        iconv -f UTF-8 -t CP932 > 報告書.txt
    head -c 20000 /dev/urandom > data.bin
    printf 'alpha\r\nbeta\r\n' > a.txt
    head -c 5000 /dev/urandom > b.bin
    for name in u1 u2 u3 r1 r2 m1 m2 k1 k2 k3; do echo "file $name" > $name.txt; done
    jlha a2o5 p-lzh.lzh a.txt b.bin >/dev/null
    7zz a -bd p-7z.7z a.txt b.bin >/dev/null
) || fail "making the fixtures"

start_wine "$prefix" "$root/shots"
bin=$(winpath "$build/bin")
# QUORBEL_JOURNEYS picks some of them.
journeys=${QUORBEL_JOURNEYS:-1 2 3 4 5 6 7 8}
ran() { case " $journeys " in *" $1 "*) return 0 ;; esac; return 1; }
for journey in $journeys; do
    run_driver "$journey" "$bin" 'C:\qbj' || fail "journey $journey (see above)"
done
stop_wine

# lhasa t exits 0 on a file without any LZH header: the listing must name the files.
# lzh_holds <archive> <names that must be listed> [-- names that must not]
lzh_holds() {
    archive=$1
    shift
    lhasa t "$archive" >/dev/null 2>&1 || { fail "lhasa t $archive"; return; }
    listing=$(lhasa l "$archive" 2>&1)
    present=1
    for name in "$@"; do
        if [ "$name" = "--" ]; then present=0; continue; fi
        if echo "$listing" | grep -q " $name\$"; then
            [ $present = 1 ] || fail "$archive lists $name"
        else
            [ $present = 0 ] || fail "$archive does not list $name"
        fi
    done
}

# Journey 2: the LZH and ZIP archives at the default destination.
if ran 2; then
lzh_holds "$desktop/報告書.lzh" data.bin
count=$(lhasa l "$desktop/報告書.lzh" 2>/dev/null | grep -c '^\[')
[ "$count" = 2 ] || fail "報告書.lzh holds $count entries, not 2"
# LZH stores the Japanese name in CP932; lhasa lists it as "?" but extracts
# the stored bytes as the file's name.
rm -rf "$root/lx2" && mkdir -p "$root/lx2"
(cd "$root/lx2" && lhasa xq "$desktop/報告書.lzh") || fail "lhasa x 報告書.lzh"
[ -f "$root/lx2/$(printf '報告書.txt' | iconv -f UTF-8 -t CP932)" ] ||
    fail "報告書.lzh does not hold the name 報告書.txt in CP932: $(ls "$root/lx2")"
7zz t "$desktop/報告書.zip" >/dev/null || fail "7zz t 報告書.zip"
rm -rf "$root/x2" && mkdir -p "$root/x2"
7zz x -bd -o"$root/x2" "$desktop/報告書.zip" >/dev/null || fail "7zz x 報告書.zip"
for name in data.bin 報告書.txt; do
    cmp -s "$fixtures/$name" "$root/x2/$name" || fail "$name from 報告書.zip differs from the original"
done
[ "$(ls "$root/x2" | wc -l)" = 2 ] || fail "報告書.zip does not hold two files: $(ls "$root/x2")"
fi

# Journey 4: the archive after each answer to the question.
if ran 4; then
    lzh_holds "$root/j4/first.lzh" u1.txt u2.txt -- u3.txt
    lzh_holds "$root/j4/updated.lzh" u1.txt u2.txt u3.txt
    lzh_holds "$root/j4/overwritten.lzh" u3.txt -- u1.txt u2.txt
fi

# Journey 5 and 7: the archives made after the result dialog and question 14.
ran 5 && lzh_holds "$desktop/r1.lzh" r1.txt r2.txt
ran 7 && lzh_holds "$desktop/k1.lzh" k1.txt k2.txt k3.txt -- k9.txt

ls "$shots_out"/journey-*.png >/dev/null 2>&1 || fail "no screenshots in $shots_out"
exit $failed
