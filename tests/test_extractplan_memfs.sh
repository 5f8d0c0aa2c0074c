#!/bin/sh
# The extraction plan both libraries share: the same table of rows through
# UNLHA32.DLL's and 7-zip32.dll's x (tests/archivers/extractplan_memfs.cpp,
# built natively with the fuzz programs' sanitizers, once with each library's
# commands, over the frame's file system kept in memory).
set -e
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build}
QUORBEL_FUZZ_BUILD="$build/fuzz"
cxx=$(command -v clang++-14 || command -v clang++)
cc=$(command -v clang-14 || command -v clang)
[ -f "$QUORBEL_FUZZ_BUILD/build.ninja" ] ||
  cmake -S "$here/fuzz" -B "$QUORBEL_FUZZ_BUILD" -G Ninja -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_C_COMPILER="$cc" >/dev/null
cmake --build "$QUORBEL_FUZZ_BUILD" --target plan_memfs_tests >/dev/null
for lib in unlha sevenzip; do
  echo "== $lib"
  "$QUORBEL_FUZZ_BUILD/extractplan_memfs_$lib"
done
