#!/bin/sh
# Jobs with the real archiver libraries, end to end: Quorbel.exe (started by
# test_job_process.exe) compresses two files into LZH, ZIP and 7z with the
# execute command and extracts each archive from a start with its path. Here
# lhasa and 7zz test the archives and the extracted files are compared with the
# originals. Without the libraries (a build with QUORBEL_ARCHIVERS=OFF) or
# the tools there is nothing to check.
set -u
build=${1:?build folder}
here=$(cd "$(dirname "$0")/.." && pwd)
for library in UNLHA32.DLL 7-zip32.dll; do
    if [ ! -f "$build/bin/$library" ]; then
        echo "bin/$library not built: nothing to check"
        exit 0
    fi
done
for tool in lhasa 7zz cmp; do
    if ! command -v "$tool" >/dev/null 2>&1; then
        echo "$tool not installed: nothing to check"
        exit 0
    fi
done
export WINEPREFIX=${WINEPREFIX:-$build/wineprefix}
root="$WINEPREFIX/drive_c/qbreal"
failed=0
fail() { echo "FAILED: $*"; failed=1; }

QB_REAL_ARCHIVERS=1 "$here/scripts/wine-test" "$build/tests/test_job_process.exe" \
    --gtest_filter='RealArchivers.*' || fail "the jobs in Wine"

# lhasa t exits 0 on a file without any LZH header: the listing must name both files.
if lhasa t "$root/out/a.lzh"; then
    listing=$(lhasa l "$root/out/a.lzh")
    for name in a.txt b.bin; do
        echo "$listing" | grep -q "$name" || fail "a.lzh does not list $name"
    done
else
    fail "lhasa t a.lzh"
fi
for archive in a.zip a.7z; do
    7zz t "$root/out/$archive" >/dev/null || fail "7zz t $archive"
    listing=$(7zz l "$root/out/$archive")
    for name in a.txt b.bin; do
        echo "$listing" | grep -q "$name" || fail "$archive does not list $name"
    done
done

# Each format's extraction (x0 LZH, x1 ZIP, x2 7z) gives back the originals.
for folder in x0 x1 x2; do
    for name in a.txt b.bin; do
        cmp "$root/in/$name" "$root/$folder/a/$name" || fail "$folder/a/$name differs from the original"
    done
done

rm -rf "$root"
exit $failed
