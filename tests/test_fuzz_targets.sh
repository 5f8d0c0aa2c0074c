#!/bin/sh
# The native fuzz programs (libFuzzer with the address and undefined-behaviour
# sanitizers, warnings as errors): every kept regression input and every seed
# replays without a fault, then each program fuzzes briefly (30 seconds, two
# at a time; the decoders on raw streams 10 seconds, since the archive
# programs reach them too) and must find nothing.
set -e
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build}
export QUORBEL_FUZZ_BUILD="$build/fuzz"
export QUORBEL_FUZZ_JOBS=2
rm -rf "$QUORBEL_FUZZ_BUILD/corpus" "$QUORBEL_FUZZ_BUILD/crashes"
"$here/scripts/fuzz" replay
"$here/scripts/fuzz" "${QUORBEL_FUZZ_SECONDS:-30}" pathtext dropnames workfile cmdline zone lzhheader lzhdecode zip \
  sevenz sfx unlha sevenzip
"$here/scripts/fuzz" "${QUORBEL_FUZZ_DECODER_SECONDS:-10}" deflate64 bcj2 ppmd7 ppmd8 zipmethods
