# Sourced first by the benchmarks that run Windows programs: $here, $build,
# the build's Wine prefix and $peers, the folder of the Windows builds of the
# peers (../shared/bench-peers/build-peers.sh). Without $DISPLAY the
# benchmark runs itself again under Xvfb, with the wineserver warmed first.
here=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${QUORBEL_BUILD:-$here/build}" && pwd)
export QUORBEL_BUILD="$build" WINEPREFIX="$build/wineprefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
if [ -z "${DISPLAY:-}" ] && [ -z "${BENCH_INNER:-}" ]; then
  exec env BENCH_INNER=1 xvfb-run -a -s "-screen 0 1280x1024x24" sh -c \
    'wineserver -p; LC_ALL=ja_JP.UTF-8 wine cmd /c exit; "$0"; rc=$?; wineserver -k; exit $rc' "$0"
fi
peers=${PEERS_BIN:-$HOME/.cache/quorbel-peers/bin}
