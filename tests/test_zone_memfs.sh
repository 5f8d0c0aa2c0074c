#!/bin/sh
# The Mark of the Web that x, s, j and the self-extracting program pass on,
# and that u keeps on the archive it updates, through the frame's file system
# kept in memory with a volume that has named streams
# (tests/archivers/zone_memfs.cpp, built natively with the fuzz programs'
# sanitizers, once with each library's commands).
set -e
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build}
QUORBEL_FUZZ_BUILD="$build/fuzz"
cxx=$(command -v clang++-14 || command -v clang++)
cc=$(command -v clang-14 || command -v clang)
[ -f "$QUORBEL_FUZZ_BUILD/build.ninja" ] ||
  cmake -S "$here/fuzz" -B "$QUORBEL_FUZZ_BUILD" -G Ninja -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_C_COMPILER="$cc" >/dev/null
cmake --build "$QUORBEL_FUZZ_BUILD" --target memfs_tests >/dev/null
for lib in unlha sevenzip; do
  echo "== $lib"
  "$QUORBEL_FUZZ_BUILD/zone_memfs_$lib"
done
