#!/bin/sh
# Makes the seed corpora of the fuzz programs: fuzz/make-seeds.sh BUILD OUTPUT
# (BUILD is a configured fuzz build folder; the seeds come from its make_seeds,
# which uses the project's own archive writers, so nothing is downloaded).
set -e
build=${1:?fuzz build folder}
out=${2:?output folder}
cmake --build "$build" --target make_seeds >/dev/null
rm -rf "$out"
"$build/make_seeds" "$out"
