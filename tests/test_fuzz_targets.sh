#!/bin/sh
# The native fuzz programs (libFuzzer with the address and undefined-behaviour
# sanitizers, warnings as errors) are built, and every kept regression input
# and every seed replays through its program without a fault. Fuzzing for a
# time, which finds new inputs, is scripts/fuzz SECONDS (outside the suite).
set -e
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build}
export QUORBEL_FUZZ_BUILD="$build/fuzz"
export QUORBEL_FUZZ_JOBS=${QUORBEL_FUZZ_JOBS:-4}
rm -rf "$QUORBEL_FUZZ_BUILD/corpus" "$QUORBEL_FUZZ_BUILD/crashes"
"$here/scripts/fuzz" replay
