#!/bin/bash
# LZH benchmark, run by hand: UNLHA32.DLL's -lh5- and -lh6- against jlha's
# -lh5-, -lh6- and -lh7- and against gzip -6, size and time, compression and
# extraction, and our extraction against lhasa's native `lhasa x` (the floor)
# and against lhasa's Windows build under the same Wine (lha.exe from
# ../shared/bench-peers/build-peers.sh in ~/.cache/quorbel-peers/bin, or
# $QUORBEL_PEERS; its rows are left out when it is missing). With jlha
# installed, `lha` is jlha: lhasa is called by its own name.
#
#   [BENCH_RUNS=5] bench/lzh-bench.sh [BUILD_DIR]   (default: build-lzh beside this folder)
#
# With BENCH_RUNS above 1 the extractions run that often, in turns, and the
# shortest time counts.
#
# The corpus comes from bench/make-corpus.sh, as for the 7-zip32.dll
# benchmark. Our library runs
# under Wine through arccmd.exe; its times include starting the process, which
# the "wine start" row measures on its own.
set -e
here=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$here/build-lzh}" && pwd)
export WINEPREFIX="$build/wineprefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
work="$build/bench/lzh"
corpus="$build/bench/corpus"
arccmd="$build/bin/arccmd.exe"
dll="$build/bin/UNLHA32.DLL"
[ -f "$arccmd" ] && [ -f "$dll" ] || { echo "build arccmd and unlha32 in $build first" >&2; exit 1; }
peer_lha="${QUORBEL_PEERS:-$HOME/.cache/quorbel-peers/bin}/lha.exe"
[ -f "$peer_lha" ] || { echo "no $peer_lha (../shared/bench-peers/build-peers.sh): its rows are left out" >&2; peer_lha=""; }
QUORBEL_BUILD="$build" "$here/scripts/prefix"

# ---- Corpus: the one of the 7-zip32.dll benchmark (bench/make-corpus.sh).
sh "$here/bench/make-corpus.sh" "$corpus" 50
rm -rf "$work"
mkdir -p "$work"
files=$(find "$corpus" -type f | wc -l)
bytes=$(find "$corpus" -type f -printf '%s\n' | awk '{s+=$1} END {print s}')
echo "corpus: $files files, $bytes bytes ($corpus)"

winpath() { echo "Z:$(echo "$1" | sed 's|/|\\|g')"; }
now() { date +%s.%N; }
elapsed() { echo "$1 $2" | awk '{printf "%.2f", $2 - $1}'; }
size() { stat -c %s "$1"; }
rows=()
row() { rows+=("$(printf '%-34s %12s %8s' "$1" "$2" "$3")"); }

# Runs one command text with our library; the text goes through a file, as CP932 bytes.
ours() {
  printf '%s' "$1" > "$work/cmd.txt"
  "$here/scripts/wine-exec" "$arccmd" -b 0 "$dll" "@$(winpath "$work/cmd.txt")" > /dev/null
}

# A server that runs already (scripts/bench starts one for all its benchmarks)
# refuses -p: it is kept, and left running at the end.
own_server=""
if wineserver -p 2>/dev/null; then own_server=1; fi
"$here/scripts/wine-exec" cmd /c exit
t0=$(now); "$here/scripts/wine-exec" cmd /c exit; row "wine start (in every row of ours)" "" "$(elapsed $t0 $(now))"

# ---- Compression.
c=$(winpath "$corpus")
for m in 5 6; do
  sw=""; [ $m = 6 ] && sw=" -jm3"
  t0=$(now); ours "u -+ -a1 -r1 -n$sw \"$(winpath "$work/ours$m.lzh")\" \"$c\\*\""; t=$(elapsed $t0 $(now))
  row "ours -lh$m- compress" "$(size "$work/ours$m.lzh")" "$t"
done
for m in 5 6 7; do
  t0=$(now); (cd "$corpus" && jlha a2o$m "$work/jlha$m.lzh" . > /dev/null 2>&1); t=$(elapsed $t0 $(now))
  row "jlha -lh$m- compress (level 2)" "$(size "$work/jlha$m.lzh")" "$t"
done
t0=$(now); gz=$(cd "$corpus" && find . -type f -print0 | xargs -0 gzip -6 -n -c | wc -c); t=$(elapsed $t0 $(now))
row "gzip -6, each file on its own" "$gz" "$t"
t0=$(now); tgz=$(cd "$corpus" && tar cf - . | gzip -6 | wc -c); t=$(elapsed $t0 $(now))
row "tar | gzip -6 (solid, for reference)" "$tgz" "$t"

# ---- Extraction and test. With BENCH_RUNS above 1 the two extractions run
# that often, in turns, and the shortest time counts (the machine may be busy).
runs=${BENCH_RUNS:-1}
shorter() { awk -v a="$1" -v b="$2" 'BEGIN { print (a == "" || b + 0 < a + 0) ? b : a }'; }
for m in 5 6; do
  best=""; lbest=""; wbest=""; k=0
  while [ $k -lt "$runs" ]; do
    k=$((k + 1))
    rm -rf "$work/x"; sync
    t0=$(now); ours "x -+ -a2 -jf0 -n \"$(winpath "$work/ours$m.lzh")\" \"$(winpath "$work/x")\\\" *"; best=$(shorter "$best" "$(elapsed $t0 $(now))")
    rm -rf "$work/lx"; mkdir "$work/lx"; sync
    t0=$(now); (cd "$work/lx" && lhasa xq "$work/ours$m.lzh"); lbest=$(shorter "$lbest" "$(elapsed $t0 $(now))")
    if [ -n "$peer_lha" ]; then
      rm -rf "$work/wx"; mkdir "$work/wx"; sync
      t0=$(now); (cd "$work/wx" && "$here/scripts/wine-exec" "$peer_lha" xq "$(winpath "$work/ours$m.lzh")" > /dev/null)
      wbest=$(shorter "$wbest" "$(elapsed $t0 $(now))")
    fi
  done
  row "ours -lh$m- extract" "" "$best"
  diff -r "$corpus" "$work/x" > /dev/null || echo "ours -lh$m-: extracted files differ from the corpus" >&2
  row "lhasa x (native) of ours -lh$m-" "" "$lbest"
  [ -n "$peer_lha" ] && row "lha.exe x (lhasa, Wine) of ours -lh$m-" "" "$wbest"
  t0=$(now); ours "t -n -gm \"$(winpath "$work/ours$m.lzh")\""; t=$(elapsed $t0 $(now))
  row "ours -lh$m- test (t)" "" "$t"
  t0=$(now); lhasa t "$work/ours$m.lzh" > /dev/null; t=$(elapsed $t0 $(now))
  row "lhasa t (native) of ours -lh$m-" "" "$t"
done
rm -rf "$work/x" "$work/lx" "$work/wx"

# One large file: decoding speed without the cost of creating many files.
(cd "$corpus" && tar cf "$work/one.tar" .)
ours "u -+ -a1 -n -jm3 \"$(winpath "$work/one.lzh")\" \"$(winpath "$work/one.tar")\""
mkdir -p "$work/x1" "$work/lx1"
t0=$(now); ours "x -+ -a2 -jf0 -n \"$(winpath "$work/one.lzh")\" \"$(winpath "$work/x1")\\\" *"; t=$(elapsed $t0 $(now))
row "ours -lh6- extract, one tar file" "$(size "$work/one.lzh")" "$t"
t0=$(now); (cd "$work/lx1" && lhasa xq "$work/one.lzh"); t=$(elapsed $t0 $(now))
row "lhasa x (native) of it" "" "$t"
if [ -n "$peer_lha" ]; then
  mkdir -p "$work/wx1"
  t0=$(now); (cd "$work/wx1" && "$here/scripts/wine-exec" "$peer_lha" xq "$(winpath "$work/one.lzh")" > /dev/null); t=$(elapsed $t0 $(now))
  row "lha.exe x (lhasa, Wine) of it" "" "$t"
fi
cmp -s "$work/one.tar" "$work/x1/one.tar" || echo "one.tar: extracted file differs" >&2
[ -z "$own_server" ] || wineserver -k || true

printf '%-34s %12s %8s\n' "" "bytes" "seconds"
printf '%s\n' "${rows[@]}"
