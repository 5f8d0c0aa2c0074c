#!/bin/sh
# ZIP benchmark against the Windows builds of the peers, run by hand: our
# 7-zip32.dll (through arccmd.exe) against Info-ZIP's zip.exe -6 and 7-Zip's
# 7z.exe -tzip -mx=5, all under the same Wine prefix and pinned to the same
# two cores, on the corpus of make-corpus.sh (many files) and on the corpus
# as one tar (one large file). Sizes, times and our ratios to the peers; our
# archives are extracted by unzip and compared with their input.
#
#   QUORBEL_BUILD=build-dir [BENCH_RUNS=3] [BENCH_CPUS=0,1] bench/zip-peers.sh
#
# The peers come from /work/shared/bench-peers/build-peers.sh (PEERS_CACHE,
# default ~/.cache/quorbel-peers); they are single-threaded as built, ours
# takes the worker threads FsWorkerThreads gives (two on two cores). With
# BENCH_RUNS above 1 every command runs that often, in turns, and the
# shortest time counts. Without $DISPLAY it runs itself again under Xvfb.
set -e
here=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${QUORBEL_BUILD:-$here/build}" && pwd)
peers=${PEERS_CACHE:-$HOME/.cache/quorbel-peers}/bin
cpus=${BENCH_CPUS:-0,1}
export QUORBEL_BUILD="$build" WINEPREFIX="$build/wineprefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
if [ -z "${DISPLAY:-}" ] && [ -z "${BENCH_INNER:-}" ]; then
  exec env BENCH_INNER=1 xvfb-run -a -s "-screen 0 1280x1024x24" taskset -c "$cpus" sh -c \
    'wineserver -p; LC_ALL=ja_JP.UTF-8 wine cmd /c exit; "$0"; rc=$?; wineserver -k; exit $rc' "$0"
fi
for p in zip.exe 7z.exe; do
  [ -f "$peers/$p" ] || { echo "bench: no $peers/$p (run /work/shared/bench-peers/build-peers.sh)"; exit 1; }
done
work="$build/bench"
corpus="$work/corpus"
"$here/bench/make-corpus.sh" "$corpus" 50
tar -cf "$work/corpus.tar" -C "$corpus" usr
out="$work/zip-peers"
rm -rf "$out"
mkdir -p "$out"
. "$here/bench/timing.sh"
wexe() { taskset -c "$cpus" "$here/scripts/wine-exec" "$@"; }
ours() { wexe "$build/bin/arccmd.exe" -b 0 "$build/bin/7-zip32.dll" "$1"; }

tarw=$(win "$work/corpus.tar")
round=0
while [ $round -lt "${BENCH_RUNS:-1}" ]; do
  round=$((round + 1))
  rm -f "$out"/*.zip
  run one-ours ours "u -tzip -hide \"$(win "$out/one-ours.zip")\" \"$tarw\""
  run one-zip6 wexe "$peers/zip.exe" -6 -q -j "$(win "$out/one-zip6.zip")" "$tarw"
  run one-7z wexe "$peers/7z.exe" a -tzip -mx=5 -bd "$(win "$out/one-7z.zip")" "$tarw"
  run many-ours ours "u -tzip -hide -r \"$(win "$out/many-ours.zip")\" \"$(win "$corpus/usr")\""
  run many-zip6 wexe "$peers/zip.exe" -6 -q -r "$(win "$out/many-zip6.zip")" usr
  run many-7z wexe "$peers/7z.exe" a -tzip -mx=5 -bd "$(win "$out/many-7z.zip")" usr
done
rm -rf "$out/x"
unzip -q "$out/one-ours.zip" -d "$out/x"
cmp -s "$work/corpus.tar" "$out/x/corpus.tar" || { echo "bench: our one-file ZIP gives other bytes"; exit 1; }
rm -rf "$out/x"
unzip -q "$out/many-ours.zip" -d "$out/x"
diff -r "$corpus/usr" "$out/x/usr" > /dev/null || { echo "bench: our corpus ZIP gives other files"; exit 1; }
rm -rf "$out/x"

printf 'cores %s; one file: %s bytes; corpus: %s bytes, %s files\n\n' "$cpus" "$(size "$work/corpus.tar")" \
  "$(du -sb "$corpus/usr" | cut -f1)" "$(find "$corpus/usr" -type f | wc -l)"
printf '%-32s %12s %9s\n' archive bytes compress
line() { printf '%-32s %12s %8ss\n' "$1" "$(size "$out/$2.zip")" "$(secs "$2")"; }
line "one file, ours" one-ours
line "one file, zip.exe -6" one-zip6
line "one file, 7z.exe -tzip -mx=5" one-7z
line "corpus, ours" many-ours
line "corpus, zip.exe -6" many-zip6
line "corpus, 7z.exe -tzip -mx=5" many-7z
echo
echo "one file, ours / zip.exe -6: size $(ratio "$(size "$out/one-ours.zip")" "$(size "$out/one-zip6.zip")")" \
  "(target <= 1), time $(ratio "$(secs one-ours)" "$(secs one-zip6)") (target <= 0.80)"
echo "corpus, ours / 7z.exe -tzip -mx=5: size $(ratio "$(size "$out/many-ours.zip")" "$(size "$out/many-7z.zip")")" \
  "(target <= 1), time $(ratio "$(secs many-ours)" "$(secs many-7z)") (target <= 0.50)"
