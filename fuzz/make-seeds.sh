#!/bin/sh
# Makes the seed corpora of the fuzz programs: fuzz/make-seeds.sh BUILD OUTPUT
# (BUILD is a configured fuzz build folder; the seeds come from its make_seeds,
# which uses the project's own archive writers, and lhasa's test archives
# that scripts/setup fetched, when the build has them; nothing is downloaded).
set -e
build=${1:?fuzz build folder}
out=${2:?output folder}
cmake --build "$build" --target make_seeds >/dev/null
rm -rf "$out"
# lhasa's test archives (its unlha32 folder left out), where the build has them
lhasa=$(sed -n 's/^QUORBEL_LHASA_SOURCE:PATH=//p' "$build/CMakeCache.txt" 2>/dev/null)
archives=
[ -n "$lhasa" ] && [ -d "$lhasa/test/archives" ] &&
  archives=$(find "$lhasa/test/archives" -path "$lhasa/test/archives/unlha32" -prune -o -type f ! -name README -print | sort)
# shellcheck disable=SC2086
"$build/make_seeds" "$out" $archives
# The decoders' corpora: archives that 7zz makes, and their raw streams.
if command -v 7zz >/dev/null && command -v python3 >/dev/null; then
  python3 "$(dirname "$0")/make-coder-seeds.py" "$out"
fi
for t in deflate64 bcj2 ppmd7 ppmd8 zipmethods shrink reduce implode sevenzcoders; do mkdir -p "$out/$t"; done
