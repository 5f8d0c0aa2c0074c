# Sourced by the benchmarks that time ours and a peer in turns, once $work is
# set: timed NAME COMMAND... records NAME and the seconds the command took in
# $work/results.txt; best NAME is the shortest of them; paired A B the median
# of A's time over B's in the same turn. The machine's speed drifts (a shared
# host): runs side by side compare better than the shortest of each.
win() { printf 'Z:%s' "$1" | tr / '\\'; }
now() { date +%s.%N; }
results="$work/results.txt"
: > "$results"
timed() {
  what=$1
  shift
  t0=$(now)
  "$@" > "$work/$what.log" 2>&1 || { echo "bench: $what failed"; cat "$work/$what.log"; exit 1; }
  echo "$what $(echo "$t0 $(now)" | awk '{printf "%.3f", $2 - $1}')" >> "$results"
}
best() { awk -v n="$1" '$1 == n && (b == "" || $2 < b) {b = $2} END {print b}' "$results"; }
paired() {
  awk -v a="$1" -v b="$2" '$1 == a {x[++i] = $2} $1 == b {y[++j] = $2}
    END {for (k = 1; k <= i && k <= j; k++) r[k] = x[k] / y[k]; n = k - 1
         for (p = 1; p <= n; p++) for (q = p + 1; q <= n; q++) if (r[q] < r[p]) {t = r[p]; r[p] = r[q]; r[q] = t}
         printf "%.3f", n % 2 ? r[(n + 1) / 2] : (r[n / 2] + r[n / 2 + 1]) / 2}' "$results"
}
