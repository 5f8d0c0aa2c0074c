# Sourced by the benchmarks once $corpus and $out are set: the timing of one
# command and the figures of the table. Times go to $out/results.txt.
win() { printf 'Z:%s' "$1" | tr / '\\'; }
now() { date +%s.%N; }
results="$out/results.txt"
: > "$results"
# run NAME COMMAND...: times one command (in the corpus folder), records NAME and seconds.
run() {
  name=$1
  shift
  t0=$(now)
  (cd "$corpus" && "$@") > "$out/$name.log" 2>&1 || { echo "bench: $name failed"; cat "$out/$name.log"; exit 1; }
  t1=$(now)
  echo "$name $(echo "$t0 $t1" | awk '{printf "%.2f", $2 - $1}')" >> "$results"
}
size() { stat -c %s "$1"; }
# secs NAME: the shortest time NAME took.
secs() { awk -v n="$1" '$1 == n && (best == "" || $2 < best) {best = $2} END {print best}' "$results"; }
ratio() { echo "$1 $2" | awk '{printf "%.3f", $1 / $2}'; }
