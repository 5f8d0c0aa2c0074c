#!/bin/sh
# Decompression methods benchmark, run by hand: 7-zip32.dll (through
# arccmd.exe under Wine) against 7-Zip's own Windows program 7z.exe under the
# same Wine, with its threads (it decodes BZip2 blocks in parallel) and with
# -mmt=1, extracting the same archives that 7zz (-mmt=1) makes: the corpus
# of make-corpus.sh packed as one tar file, once per 7z coder or filter and
# per ZIP method, and the corpus as many files (7z, LZMA2).
#
#   QUORBEL_BUILD=build-dir [BENCH_RUNS=3] [BENCH_ONLY="lzma2.7z ..."] bench/methods-bench.sh
#
# Every extraction runs BENCH_RUNS times (default 3), ours and 7z.exe in
# turns; the shortest time counts, and beside it the median of the ratios of
# runs made side by side. Our output is checked against the tar.
# BENCH_ONLY names the archives to time (default: all). The archives are kept
# in the build folder and made again only when missing.
# 7z.exe comes from ../shared/bench-peers/build-peers.sh
# (~/.cache/quorbel-peers/bin, or $PEERS_BIN). Without $DISPLAY it runs itself
# again under Xvfb.
set -e
. "$(dirname "$0")/winebench.sh"
[ -f "$peers/7z.exe" ] || "$here/../shared/bench-peers/build-peers.sh" ||
  [ -f "$peers/7z.exe" ] || { echo "bench: no 7z.exe in $peers" >&2; exit 1; }
work="$build/bench/methods"
corpus="$build/bench/corpus"
"$here/bench/make-corpus.sh" "$corpus" 50
mkdir -p "$work"
rm -rf "$work"/x-* "$work"/*.log
[ -f "$work/corpus.tar" ] || tar -cf "$work/corpus.tar" -C "$corpus" usr
runs=${BENCH_RUNS:-3}
. "$here/bench/paired.sh"
ours() { "$here/scripts/wine-exec" "$build/bin/arccmd.exe" -b 0 "$build/bin/7-zip32.dll" "$1"; }
peer() { "$here/scripts/wine-exec" "$peers/7z.exe" "$@"; }

# row NAME ARCHIVE [TREE]: extracts ARCHIVE with ours and with 7z.exe, in turns.
# TREE: a folder to compare our output with (default: the tar).
rows=""
row() {
  name=$1 arc=$2 want=${3:-}
  r=0
  while [ $r -lt "$runs" ]; do
    r=$((r + 1))
    rm -rf "$work/x-ours" "$work/x-peer"
    timed "ours-$name" ours "x -hide \"$(win "$arc")\" -o\"$(win "$work/x-ours")\\\" *"
    timed "peer-$name" peer x -y -bd -o"$(win "$work/x-peer")" "$(win "$arc")"
    rm -rf "$work/x-peer"
    timed "peer1-$name" peer x -y -bd -mmt=1 -o"$(win "$work/x-peer")" "$(win "$arc")"
  done
  if [ -n "$want" ]; then
    diff -r "$want" "$work/x-ours/usr" > /dev/null || { echo "bench: $name: our output differs"; exit 1; }
  else
    cmp -s "$work/corpus.tar" "$work/x-ours/corpus.tar" || { echo "bench: $name: our output differs"; exit 1; }
  fi
  rm -rf "$work/x-ours" "$work/x-peer"
  rows="$rows $name"
}

one() {
  for a; do :; done
  [ -f "$work/$a" ] || (cd "$work" && 7zz a -bd -mmt=1 "$@" corpus.tar > /dev/null)
}
one -t7z -m0=LZMA2 -mx=5 lzma2.7z
one -t7z -m0=LZMA -mx=5 lzma.7z
one -t7z -m0=PPMd -mx=5 ppmd.7z
one -t7z -m0=BZip2 -mx=5 bzip2.7z
one -t7z -m0=Deflate -mx=5 deflate.7z
one -t7z -m0=Deflate64 -mx=5 deflate64.7z
one -t7z -mf=BCJ2 -m0=LZMA -mx=5 bcj2.7z
one -t7z -mf=ARM64 -m0=LZMA2 -mx=5 arm64.7z
one -t7z -mf=Delta:4 -m0=LZMA2 -mx=5 delta.7z
one -tzip -mm=Deflate -mx=5 deflate.zip
one -tzip -mm=Deflate64 -mx=5 deflate64.zip
one -tzip -mm=BZip2 -mx=5 bzip2.zip
one -tzip -mm=LZMA -mx=5 lzma.zip
one -tzip -mm=PPMd -mx=5 ppmd.zip
[ -f "$work/many.7z" ] || (cd "$corpus" && 7zz a -t7z -bd -mmt=1 -mx=5 "$work/many.7z" usr > /dev/null)

only=${BENCH_ONLY:-lzma2.7z lzma.7z ppmd.7z bzip2.7z deflate.7z deflate64.7z bcj2.7z arm64.7z delta.7z
  deflate.zip deflate64.zip bzip2.zip lzma.zip ppmd.zip many-files.7z}
for a in $only; do
  case $a in
    many-files.7z) row many-files.7z "$work/many.7z" "$corpus/usr" ;;
    *) row "$a" "$work/$a" ;;
  esac
done

printf 'one file: %s bytes (the corpus as a tar); many files: %s files\n' \
  "$(stat -c %s "$work/corpus.tar")" "$(find "$corpus/usr" -type f | wc -l)"
echo "times: the shortest of $runs runs; ratio: of the shortest; paired: the median of the runs' own ratios"
printf '%-16s %10s %10s %8s %8s %14s %8s %8s\n' archive ours 7z.exe ratio paired "7z.exe -mmt=1" ratio paired
for n in $rows; do
  o=$(best "ours-$n") p=$(best "peer-$n") p1=$(best "peer1-$n")
  printf '%-16s %9ss %9ss %8s %8s %13ss %8s %8s\n' "$n" "$o" "$p" "$(echo "$o $p" | awk '{printf "%.3f", $1 / $2}')" \
    "$(paired "ours-$n" "peer-$n")" "$p1" "$(echo "$o $p1" | awk '{printf "%.3f", $1 / $2}')" \
    "$(paired "ours-$n" "peer1-$n")"
done
