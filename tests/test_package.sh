#!/bin/sh
# The package: scripts/dist makes dist/Quorbel-VERSION-win32.zip; it holds
# Quorbel.exe, UNLHA32.DLL, 7-zip32.dll, Quorbel.chm, a CP932 README.txt
# and the license, and nothing else. Unpacked into a fresh folder (a Japanese
# name with a blank) of a fresh Wine prefix with nothing else installed, the
# program compresses two files into LZH (checked with lha) and extracts a 7z
# archive made by 7zz, driven by tests/journeys/driver.exe with real input;
# its about box shows the version of the package name.
# Screenshots: $build/screenshots/package-*.png.
set -u
build=$(cd "${1:?build folder}" && pwd)
here=$(cd "$(dirname "$0")/.." && pwd)
. "$here/tests/journeys/common.sh"
need_display "$0" "$build"

need_program
need_tools lha 7zz unzip iconv
failed=0
fail() { echo "FAILED: $*"; failed=1; }

version=$(cat "$build/VERSION")
name="Quorbel-$version-win32"
zip=$(QUORBEL_BUILD="$build" "$here/scripts/dist" | tail -n 1)
[ "$zip" = "$here/dist/$name.zip" ] && [ -f "$zip" ] || { echo "FAILED: scripts/dist made no $name.zip ($zip)"; exit 1; }

# Exactly the six files, in one folder named like the package.
listing=$(unzip -Z1 "$zip" | grep -v '/$' | sort)
expected=$(printf '%s\n' 7-zip32.dll LICENSE.txt Quorbel.chm Quorbel.exe README.txt UNLHA32.DLL | sed "s|^|$name/|" | sort)
[ "$listing" = "$expected" ] || fail "the package holds: $(echo $listing)"

prefix="$build/package-test/prefix"
make_prefix "$prefix" fresh
c="$prefix/drive_c"
install="$c/ツール フォルダー"
mkdir -p "$install"
unzip -q "$zip" -d "$install" || fail "unzip $zip"
folder="$install/$name"

# README.txt: CP932 with CR LF line ends, Japanese first, then English.
readme=$(iconv -f CP932 -t UTF-8 "$folder/README.txt" 2>/dev/null) || fail "README.txt is not CP932"
echo "$readme" | head -n 1 | grep -q "Quorbel $version" || fail "README.txt does not begin with the name and version"
echo "$readme" | grep -q '使い方' || fail "README.txt has no Japanese part"
echo "$readme" | grep -q 'To uninstall' || fail "README.txt has no English part"
[ "$(grep -c "$(printf '\r')\$" "$folder/README.txt")" = "$(wc -l < "$folder/README.txt")" ] ||
    fail "README.txt does not end every line with CR LF"
grep -q 'License\|LICENSE\|Copyright\|Permission' "$folder/LICENSE.txt" || fail "LICENSE.txt holds no license"

# Nothing else installed: the libraries exist only in the package folder.
others=$(find "$c" -iname 'unlha32.dll' -o -iname '7-zip32.dll' | grep -v "^$folder/")
[ -z "$others" ] || fail "archiver libraries outside the package: $others"

root="$c/qbp"
mkdir -p "$root/fixtures"
(
    cd "$root/fixtures" || exit 1
    printf '梱包テスト\r\n' | iconv -f UTF-8 -t CP932 > a.txt
    head -c 30000 /dev/urandom > b.bin
    7zz a -bd pack.7z a.txt b.bin >/dev/null
) || fail "making the fixtures"

start_wine "$prefix" "$root/shots"
run_driver package "C:\\ツール フォルダー\\$name" 'C:\qbp' "$version" || fail "the jobs from the package (see above)"
stop_wine

# A first start's output folder: the desktop.
archive=$(ls "$c"/users/*/Desktop/a.lzh 2>/dev/null | grep -v /Public/ | head -n 1)
[ -n "$archive" ] || fail "no a.lzh on the desktop"
lha t "$archive" >/dev/null 2>&1 || fail "lha t a.lzh"
for f in a.txt b.bin; do
    lha l "$archive" 2>/dev/null | grep -q " $f\$" || fail "a.lzh does not list $f"
done
exit $failed
