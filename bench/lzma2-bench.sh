#!/bin/sh
# One large file into 7z and back, run by hand: 7-zip32.dll (through arccmd.exe
# under Wine, LZMA2 in blocks on the worker threads) against 7-Zip's own
# Windows program 7z.exe -mx=5 -mmt=2 under the same Wine, both pinned to two
# cores (taskset -c 0,1, or BENCH_CORES), on the corpus of make-corpus.sh
# packed as one tar file. Then our archive extracted by both (7z.exe decodes
# its blocks on two threads too; with -mmt=1 on one), and ours beside 7z.exe
# extracting its own archive (one stream, -mmt=2 at -mx=5 gives no blocks:
# decoded on one thread). Last, the corpus as many files into 7z against
# 7z.exe -mx=5 -mmt=1.
#
#   QUORBEL_BUILD=build-dir [BENCH_RUNS=3] [BENCH_CORES=0,1] bench/lzma2-bench.sh
#
# Every step runs BENCH_RUNS times, ours and 7z.exe in turns; the shortest
# time counts, and beside it the median of the ratios of runs side by side.
# Our output is checked against the tar. 7z.exe comes from
# ../shared/bench-peers/build-peers.sh (~/.cache/quorbel-peers/bin, or
# $PEERS_BIN). Without $DISPLAY it runs itself again under Xvfb.
set -e
. "$(dirname "$0")/winebench.sh"
[ -f "$peers/7z.exe" ] || "$here/../shared/bench-peers/build-peers.sh" ||
  [ -f "$peers/7z.exe" ] || { echo "bench: no 7z.exe in $peers" >&2; exit 1; }
cores=${BENCH_CORES:-0,1}
work="$build/bench/lzma2"
corpus="$build/bench/corpus"
"$here/bench/make-corpus.sh" "$corpus" 50 >/dev/null
mkdir -p "$work"
[ -f "$work/corpus.tar" ] || tar -cf "$work/corpus.tar" -C "$corpus" usr
runs=${BENCH_RUNS:-3}
. "$here/bench/paired.sh"
ours() { taskset -c "$cores" wine "$build/bin/arccmd.exe" -b 0 "$build/bin/7-zip32.dll" "$1"; }
peer() { (cd "$work" && taskset -c "$cores" wine "$peers/7z.exe" "$@"); }
for i in $(seq "$runs"); do
  rm -f "$work/ours.7z" "$work/peer.7z"
  timed ours-compress ours "u -hide -t7z \"$(win "$work/ours.7z")\" \"$(win "$work/corpus.tar")\""
  timed peer-compress peer a -bd -mx=5 -mmt=2 peer.7z corpus.tar
  rm -rf "$work/x-ours" "$work/x-peer"
  timed ours-extract ours "x -hide -o\"$(win "$work/x-ours")\\\" \"$(win "$work/ours.7z")\""
  timed peer-extract peer x -bd -y -ox-peer ours.7z
  rm -rf "$work/x-peer"
  timed peer1-extract peer x -bd -mmt=1 -y -ox-peer ours.7z
  rm -rf "$work/x-peer"
  timed peer-own-extract peer x -bd -y -ox-peer peer.7z
  rm -f "$work/many-ours.7z" "$work/many-peer.7z"
  timed ours-many ours "u -hide -t7z -r \"$(win "$work/many-ours.7z")\" \"$(win "$corpus")\\\""
  timed peer-many sh -c "cd '$corpus' && taskset -c '$cores' wine '$peers/7z.exe' a -bd -mx=5 -mmt=1 '$work/many-peer.7z' ."
  cmp -s "$work/x-ours/corpus.tar" "$work/corpus.tar" || { echo "bench: our extraction differs"; exit 1; }
done
size() { stat -c %s "$1"; }
so=$(size "$work/ours.7z")
sp=$(size "$work/peer.7z")
echo "one large file ($(size "$work/corpus.tar") bytes), two cores ($cores), $runs runs; seconds, shortest; ratio: median of paired runs"
printf '%-28s %10s %10s %8s\n' "" ours 7z.exe ratio
printf '%-28s %10s %10s %8s\n' "7z compress (-mx=5 -mmt=2)" "$(best ours-compress)" "$(best peer-compress)" "$(paired ours-compress peer-compress)"
printf '%-28s %10s %10s %8s\n' "7z size" "$so" "$sp" "$(echo "$so $sp" | awk '{printf "%.4f", $1 / $2}')"
printf '%-28s %10s %10s %8s\n' "our 7z extract" "$(best ours-extract)" "$(best peer-extract)" "$(paired ours-extract peer-extract)"
printf '%-28s %10s %10s %8s\n' "our 7z extract (-mmt=1)" "$(best ours-extract)" "$(best peer1-extract)" "$(paired ours-extract peer1-extract)"
printf '%-28s %10s %10s %8s\n' "its own 7z extract" "$(best ours-extract)" "$(best peer-own-extract)" "$(paired ours-extract peer-own-extract)"
mo=$(size "$work/many-ours.7z")
mp=$(size "$work/many-peer.7z")
printf '%-28s %10s %10s %8s\n' "many files (-mx=5 -mmt=1)" "$(best ours-many)" "$(best peer-many)" "$(paired ours-many peer-many)"
printf '%-28s %10s %10s %8s\n' "many files size" "$mo" "$mp" "$(echo "$mo $mp" | awk '{printf "%.4f", $1 / $2}')"
