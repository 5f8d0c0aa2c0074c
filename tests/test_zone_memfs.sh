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
. "$here/tests/archivers/memfs_build.sh"
memfs_build memfs_tests
for lib in unlha sevenzip; do
  echo "== $lib"
  "$QUORBEL_FUZZ_BUILD/zone_memfs_$lib"
done
