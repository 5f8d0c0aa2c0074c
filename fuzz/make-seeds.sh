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
# The decoders' corpora: archives that 7zz makes, and their raw streams.
if command -v 7zz >/dev/null && command -v python3 >/dev/null; then
  python3 "$(dirname "$0")/make-coder-seeds.py" "$out"
fi
for t in deflate64 bcj2 ppmd7 ppmd8 zipmethods; do mkdir -p "$out/$t"; done
