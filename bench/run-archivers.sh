#!/bin/sh
# Archiver benchmark, run by hand: our 7z and ZIP (7-zip32.dll through
# arccmd.exe under Wine) against the Windows builds of the peers under the
# same Wine, pinned to the same two cores: 7z.exe (-mx=5 -mmt=1, 7z and ZIP),
# Info-ZIP's zip.exe -6 and unzip.exe; on the corpus of make-corpus.sh as many
# files and as one tar. Sizes, times of compression and extraction, and our
# ratios to them. The native tools (7zz, zip, unzip) run too, as the floor:
# what the same code takes without Wine's cost of starting a process and of
# every file operation; no target is measured against them. Our extractions
# are checked against the corpus.
#
#   QUORBEL_BUILD=build-dir [BENCH_RUNS=3] [BENCH_CORES=0,1] bench/run-archivers.sh
#
# With BENCH_RUNS above 1 every command runs that often, in turns, and the
# shortest time counts (the machine may be busy with other work). The peers
# come from ../shared/bench-peers/build-peers.sh (~/.cache/quorbel-peers/bin,
# or $PEERS_BIN).
#
# Needs a built 7-zip32.dll and arccmd.exe and the build's Wine prefix
# (scripts/prefix). Without $DISPLAY it runs itself again under Xvfb.
set -e
. "$(dirname "$0")/winebench.sh"
for p in 7z.exe zip.exe unzip.exe; do
  [ -f "$peers/$p" ] || "$here/../shared/bench-peers/build-peers.sh" ||
    [ -f "$peers/$p" ] || { echo "bench: no $peers/$p" >&2; exit 1; }
done
cores=${BENCH_CORES:-0,1}
work="$build/bench"
corpus="$work/corpus"
"$here/bench/make-corpus.sh" "$corpus" 50
out="$work/out"
rm -rf "$out"
mkdir -p "$out"
. "$here/bench/timing.sh"
wexe() { taskset -c "$cores" "$here/scripts/wine-exec" "$@"; }
ours() { wexe "$build/bin/arccmd.exe" -b 0 "$build/bin/7-zip32.dll" "$1"; }
p7z() { wexe "$peers/7z.exe" "$@"; }
native() { taskset -c "$cores" "$@"; }
runs=${BENCH_RUNS:-1}

src=$(win "$corpus/usr")
round=0
while [ $round -lt "$runs" ]; do
round=$((round + 1))
rm -rf "$out"/*.7z "$out"/*.zip "$out"/x-*
run ours-7z-compress ours "u -t7z -hide -r \"$(win "$out/ours.7z")\" \"$src\""
run 7z-7z-compress p7z a -t7z -mx=5 -mmt=1 -bd "$(win "$out/ref.7z")" usr
run 7zz-7z-compress native 7zz a -t7z -mx=5 -mmt=1 -bd "$out/native.7z" usr
run ours-zip-compress ours "u -tzip -hide -r \"$(win "$out/ours.zip")\" \"$src\""
run 7z-zip-compress p7z a -tzip -mx=5 -mmt=1 -bd "$(win "$out/ref7.zip")" usr
run zip6-compress wexe "$peers/zip.exe" -6 -r -q "$(win "$out/refz.zip")" usr
run nzip6-compress native zip -6 -r -q "$out/native.zip" usr
run ours-7z-extract ours "x -hide \"$(win "$out/ours.7z")\" -o\"$(win "$out/x-ours-7z")\\\" *"
run 7z-7z-extract p7z x -bd -o"$(win "$out/x-ref-7z")" "$(win "$out/ref.7z")"
run 7zz-7z-extract native 7zz x -bd -o"$out/x-native-7z" "$out/native.7z"
run ours-zip-extract ours "x -hide \"$(win "$out/ours.zip")\" -o\"$(win "$out/x-ours-zip")\\\" *"
run 7z-zip-extract p7z x -bd -o"$(win "$out/x-ref7-zip")" "$(win "$out/ref7.zip")"
run unzip-extract wexe "$peers/unzip.exe" -q "$(win "$out/refz.zip")" -d "$(win "$out/x-refz-zip")"
run nunzip-extract native unzip -q "$out/native.zip" -d "$out/x-native-zip"
done
# The same bytes as one file (a tar of the corpus): the codecs alone, without
# the cost of thousands of file operations, which under Wine dominate.
tar -cf "$work/corpus.tar" -C "$corpus" usr
tarw=$(win "$work/corpus.tar")
round=0
while [ $round -lt "$runs" ]; do
round=$((round + 1))
rm -rf "$out"/one* "$out"/y-*
run one-ours-7z-compress ours "u -t7z -hide \"$(win "$out/one.7z")\" \"$tarw\""
run one-7z-7z-compress p7z a -t7z -mx=5 -mmt=1 -bd "$(win "$out/one-ref.7z")" "$tarw"
run one-7zz-7z-compress native 7zz a -t7z -mx=5 -mmt=1 -bd "$out/one-native.7z" "$work/corpus.tar"
run one-ours-zip-compress ours "u -tzip -hide \"$(win "$out/one.zip")\" \"$tarw\""
run one-zip6-compress wexe "$peers/zip.exe" -6 -q -j "$(win "$out/one-ref.zip")" "$tarw"
run one-nzip6-compress native zip -6 -q -j "$out/one-native.zip" "$work/corpus.tar"
run one-ours-7z-extract ours "x -hide \"$(win "$out/one.7z")\" -o\"$(win "$out/y-ours-7z")\\\" *"
run one-7z-7z-extract p7z x -bd -o"$(win "$out/y-ref-7z")" "$(win "$out/one-ref.7z")"
run one-7zz-7z-extract native 7zz x -bd -o"$out/y-native-7z" "$out/one-native.7z"
run one-ours-zip-extract ours "x -hide \"$(win "$out/one.zip")\" -o\"$(win "$out/y-ours-zip")\\\" *"
run one-unzip-extract wexe "$peers/unzip.exe" -q "$(win "$out/one-ref.zip")" -d "$(win "$out/y-ref-zip")"
run one-nunzip-extract native unzip -q "$out/one-native.zip" -d "$out/y-native-zip"
done
for y in y-ours-7z y-ours-zip; do
  cmp -s "$work/corpus.tar" "$out/$y/corpus.tar" || { echo "bench: $y differs from the tar"; exit 1; }
done

for x in x-ours-7z x-ours-zip; do
  diff -r "$corpus/usr" "$out/$x/usr" > /dev/null || { echo "bench: $x differs from the corpus"; exit 1; }
done

total=$(du -sb "$corpus/usr" | cut -f1)
printf 'corpus: %s bytes, %s files; cores %s; %s runs, seconds, shortest\n\n' "$total" \
  "$(find "$corpus/usr" -type f | wc -l)" "$cores" "$runs"
printf '%-30s %12s %8s %10s %10s\n' archive bytes ratio compress extract
line() { printf '%-30s %12s %8s %9ss %9ss\n' "$1" "$2" "$(echo "$2 $total" | awk '{printf "%.4f", $1 / $2}')" "$3" "$4"; }
line "ours 7z" "$(size "$out/ours.7z")" "$(secs ours-7z-compress)" "$(secs ours-7z-extract)"
line "7z.exe 7z -mx=5 -mmt=1" "$(size "$out/ref.7z")" "$(secs 7z-7z-compress)" "$(secs 7z-7z-extract)"
line "ours zip" "$(size "$out/ours.zip")" "$(secs ours-zip-compress)" "$(secs ours-zip-extract)"
line "7z.exe zip -mx=5 -mmt=1" "$(size "$out/ref7.zip")" "$(secs 7z-zip-compress)" "$(secs 7z-zip-extract)"
line "zip.exe -6 / unzip.exe" "$(size "$out/refz.zip")" "$(secs zip6-compress)" "$(secs unzip-extract)"
echo "floor (native, no Wine):"
line "7zz 7z -mx=5 -mmt=1, native" "$(size "$out/native.7z")" "$(secs 7zz-7z-compress)" "$(secs 7zz-7z-extract)"
line "zip -6 / unzip, native" "$(size "$out/native.zip")" "$(secs nzip6-compress)" "$(secs nunzip-extract)"
echo
# Ratios of ours to the Windows peers under the same Wine (lower is better;
# below 1 is ahead); the floor's ratios are printed, not measured against.
echo "ours 7z / 7z.exe:    size $(ratio "$(size "$out/ours.7z")" "$(size "$out/ref.7z")") (target <= 1.01)," \
  "compress time $(ratio "$(secs ours-7z-compress)" "$(secs 7z-7z-compress)")," \
  "extract time $(ratio "$(secs ours-7z-extract)" "$(secs 7z-7z-extract)")"
echo "ours zip / zip.exe -6: size $(ratio "$(size "$out/ours.zip")" "$(size "$out/refz.zip")") (target <= 1)," \
  "compress time $(ratio "$(secs ours-zip-compress)" "$(secs zip6-compress)")," \
  "extract time $(ratio "$(secs ours-zip-extract)" "$(secs unzip-extract)") (unzip.exe)"
echo "ours zip / 7z.exe -tzip: size $(ratio "$(size "$out/ours.zip")" "$(size "$out/ref7.zip")") (target <= 1)," \
  "compress time $(ratio "$(secs ours-zip-compress)" "$(secs 7z-zip-compress)") (target <= 0.50)," \
  "extract time $(ratio "$(secs ours-zip-extract)" "$(secs 7z-zip-extract)")"
echo "floor: ours 7z / native 7zz: compress time $(ratio "$(secs ours-7z-compress)" "$(secs 7zz-7z-compress)")," \
  "extract time $(ratio "$(secs ours-7z-extract)" "$(secs 7zz-7z-extract)");" \
  "ours zip / native zip -6: compress time $(ratio "$(secs ours-zip-compress)" "$(secs nzip6-compress)")," \
  "extract time $(ratio "$(secs ours-zip-extract)" "$(secs nunzip-extract)")"
echo
echo "one file ($(size "$work/corpus.tar") bytes, the corpus as a tar):"
line "ours 7z" "$(size "$out/one.7z")" "$(secs one-ours-7z-compress)" "$(secs one-ours-7z-extract)"
line "7z.exe 7z -mx=5 -mmt=1" "$(size "$out/one-ref.7z")" "$(secs one-7z-7z-compress)" "$(secs one-7z-7z-extract)"
line "ours zip" "$(size "$out/one.zip")" "$(secs one-ours-zip-compress)" "$(secs one-ours-zip-extract)"
line "zip.exe -6 / unzip.exe" "$(size "$out/one-ref.zip")" "$(secs one-zip6-compress)" "$(secs one-unzip-extract)"
echo "floor (native, no Wine):"
line "7zz 7z -mx=5 -mmt=1, native" "$(size "$out/one-native.7z")" "$(secs one-7zz-7z-compress)" "$(secs one-7zz-7z-extract)"
line "zip -6 / unzip, native" "$(size "$out/one-native.zip")" "$(secs one-nzip6-compress)" "$(secs one-nunzip-extract)"
echo "ours 7z / 7z.exe:    size $(ratio "$(size "$out/one.7z")" "$(size "$out/one-ref.7z")")," \
  "compress time $(ratio "$(secs one-ours-7z-compress)" "$(secs one-7z-7z-compress)")," \
  "extract time $(ratio "$(secs one-ours-7z-extract)" "$(secs one-7z-7z-extract)")"
echo "ours zip / zip.exe -6: size $(ratio "$(size "$out/one.zip")" "$(size "$out/one-ref.zip")") (target <= 1)," \
  "compress time $(ratio "$(secs one-ours-zip-compress)" "$(secs one-zip6-compress)") (target <= 0.80)," \
  "extract time $(ratio "$(secs one-ours-zip-extract)" "$(secs one-unzip-extract)") (unzip.exe)"
