#!/bin/sh
# Archiver benchmark, run by hand: our 7z and ZIP (7-zip32.dll through
# arccmd.exe under Wine) against 7zz (-mx=5 -mmt=1) and zip -6, on the corpus
# of make-corpus.sh; sizes and times of compression and extraction, and the
# ratios to the reference tools. Our extractions are checked against the corpus.
#
#   QUORBEL_BUILD=build-dir [BENCH_RUNS=3] bench/run-archivers.sh
#
# With BENCH_RUNS above 1 every command runs that often, in turns, and the
# shortest time counts (the machine may be busy with other work).
#
# Needs a built 7-zip32.dll and arccmd.exe and the build's Wine prefix
# (scripts/prefix). Without $DISPLAY it runs itself again under Xvfb.
set -e
here=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${QUORBEL_BUILD:-$here/build}" && pwd)
export QUORBEL_BUILD="$build" WINEPREFIX="$build/wineprefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
if [ -z "${DISPLAY:-}" ] && [ -z "${BENCH_INNER:-}" ]; then
  exec env BENCH_INNER=1 xvfb-run -a -s "-screen 0 1280x1024x24" sh -c \
    'wineserver -p; LC_ALL=ja_JP.UTF-8 wine cmd /c exit; "$0"; rc=$?; wineserver -k; exit $rc' "$0"
fi
work="$build/bench"
corpus="$work/corpus"
"$here/bench/make-corpus.sh" "$corpus" 50
out="$work/out"
rm -rf "$out"
mkdir -p "$out"
. "$here/bench/timing.sh"
ours() { "$here/scripts/wine-exec" "$build/bin/arccmd.exe" -b 0 "$build/bin/7-zip32.dll" "$1"; }
runs=${BENCH_RUNS:-1}

src=$(win "$corpus/usr")
round=0
while [ $round -lt "$runs" ]; do
round=$((round + 1))
rm -rf "$out"/*.7z "$out"/*.zip "$out"/x-*
run ours-7z-compress ours "u -t7z -hide -r \"$(win "$out/ours.7z")\" \"$src\""
run 7zz-7z-compress 7zz a -t7z -mx=5 -mmt=1 -bd "$out/ref.7z" usr
run ours-zip-compress ours "u -tzip -hide -r \"$(win "$out/ours.zip")\" \"$src\""
run 7zz-zip-compress 7zz a -tzip -mx=5 -mmt=1 -bd "$out/ref7.zip" usr
run zip6-compress zip -6 -r -q "$out/refz.zip" usr
run ours-7z-extract ours "x -hide \"$(win "$out/ours.7z")\" -o\"$(win "$out/x-ours-7z")\\\" *"
run 7zz-7z-extract 7zz x -bd -o"$out/x-ref-7z" "$out/ref.7z"
run ours-zip-extract ours "x -hide \"$(win "$out/ours.zip")\" -o\"$(win "$out/x-ours-zip")\\\" *"
run 7zz-zip-extract 7zz x -bd -o"$out/x-ref7-zip" "$out/ref7.zip"
run unzip-extract unzip -q "$out/refz.zip" -d "$out/x-refz-zip"
done
# The same bytes as one file (a tar of the corpus): the codecs alone, without
# the cost of thousands of file operations, which under Wine dominate.
tar -cf "$work/corpus.tar" -C "$corpus" usr
round=0
while [ $round -lt "$runs" ]; do
round=$((round + 1))
rm -rf "$out"/one* "$out"/y-*
run one-ours-7z-compress ours "u -t7z -hide \"$(win "$out/one.7z")\" \"$(win "$work/corpus.tar")\""
run one-7zz-7z-compress 7zz a -t7z -mx=5 -mmt=1 -bd "$out/one-ref.7z" "$work/corpus.tar"
run one-ours-zip-compress ours "u -tzip -hide \"$(win "$out/one.zip")\" \"$(win "$work/corpus.tar")\""
run one-zip6-compress zip -6 -q -j "$out/one-ref.zip" "$work/corpus.tar"
run one-ours-7z-extract ours "x -hide \"$(win "$out/one.7z")\" -o\"$(win "$out/y-ours-7z")\\\" *"
run one-7zz-7z-extract 7zz x -bd -o"$out/y-ref-7z" "$out/one-ref.7z"
run one-ours-zip-extract ours "x -hide \"$(win "$out/one.zip")\" -o\"$(win "$out/y-ours-zip")\\\" *"
run one-unzip-extract unzip -q "$out/one-ref.zip" -d "$out/y-ref-zip"
done
for y in y-ours-7z y-ours-zip; do
  cmp -s "$work/corpus.tar" "$out/$y/corpus.tar" || { echo "bench: $y differs from the tar"; exit 1; }
done

for x in x-ours-7z x-ours-zip; do
  diff -r "$corpus/usr" "$out/$x/usr" > /dev/null || { echo "bench: $x differs from the corpus"; exit 1; }
done

total=$(du -sb "$corpus/usr" | cut -f1)
printf 'corpus: %s bytes, %s files\n\n' "$total" "$(find "$corpus/usr" -type f | wc -l)"
printf '%-22s %12s %8s %10s %10s\n' archive bytes ratio compress extract
line() { printf '%-22s %12s %8s %9ss %9ss\n' "$1" "$2" "$(echo "$2 $total" | awk '{printf "%.4f", $1 / $2}')" "$3" "$4"; }
line "ours 7z" "$(size "$out/ours.7z")" "$(secs ours-7z-compress)" "$(secs ours-7z-extract)"
line "7zz 7z -mx=5 -mmt=1" "$(size "$out/ref.7z")" "$(secs 7zz-7z-compress)" "$(secs 7zz-7z-extract)"
line "ours zip" "$(size "$out/ours.zip")" "$(secs ours-zip-compress)" "$(secs ours-zip-extract)"
line "7zz zip -mx=5 -mmt=1" "$(size "$out/ref7.zip")" "$(secs 7zz-zip-compress)" "$(secs 7zz-zip-extract)"
line "zip -6 / unzip" "$(size "$out/refz.zip")" "$(secs zip6-compress)" "$(secs unzip-extract)"
echo
echo "ours 7z / 7zz:   size $(ratio "$(size "$out/ours.7z")" "$(size "$out/ref.7z")") (target <= 1.02)," \
  "compress time $(ratio "$(secs ours-7z-compress)" "$(secs 7zz-7z-compress)")," \
  "extract time $(ratio "$(secs ours-7z-extract)" "$(secs 7zz-7z-extract)") (targets <= 1.5)"
echo "ours zip / zip -6: size $(ratio "$(size "$out/ours.zip")" "$(size "$out/refz.zip")") (target <= 1.01)," \
  "compress time $(ratio "$(secs ours-zip-compress)" "$(secs zip6-compress)")," \
  "extract time $(ratio "$(secs ours-zip-extract)" "$(secs unzip-extract)") (targets <= 1.5)"
echo
echo "one file ($(size "$work/corpus.tar") bytes, the corpus as a tar):"
line "ours 7z" "$(size "$out/one.7z")" "$(secs one-ours-7z-compress)" "$(secs one-ours-7z-extract)"
line "7zz 7z -mx=5 -mmt=1" "$(size "$out/one-ref.7z")" "$(secs one-7zz-7z-compress)" "$(secs one-7zz-7z-extract)"
line "ours zip" "$(size "$out/one.zip")" "$(secs one-ours-zip-compress)" "$(secs one-ours-zip-extract)"
line "zip -6 / unzip" "$(size "$out/one-ref.zip")" "$(secs one-zip6-compress)" "$(secs one-unzip-extract)"
echo "ours 7z / 7zz:   size $(ratio "$(size "$out/one.7z")" "$(size "$out/one-ref.7z")")," \
  "compress time $(ratio "$(secs one-ours-7z-compress)" "$(secs one-7zz-7z-compress)")," \
  "extract time $(ratio "$(secs one-ours-7z-extract)" "$(secs one-7zz-7z-extract)")"
echo "ours zip / zip -6: size $(ratio "$(size "$out/one.zip")" "$(size "$out/one-ref.zip")")," \
  "compress time $(ratio "$(secs one-ours-zip-compress)" "$(secs one-zip6-compress)")," \
  "extract time $(ratio "$(secs one-ours-zip-extract)" "$(secs one-unzip-extract)")"
echo
echo "corpus, ours zip / 7zz zip: size $(ratio "$(size "$out/ours.zip")" "$(size "$out/ref7.zip")")," \
  "compress time $(ratio "$(secs ours-zip-compress)" "$(secs 7zz-zip-compress)")," \
  "extract time $(ratio "$(secs ours-zip-extract)" "$(secs 7zz-zip-extract)")"
