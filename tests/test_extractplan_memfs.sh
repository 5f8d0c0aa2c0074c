#!/bin/sh
# The extraction plan both libraries share: the same table of rows through
# UNLHA32.DLL's and 7-zip32.dll's x (tests/archivers/extractplan_memfs.cpp,
# built natively with the fuzz programs' sanitizers, once with each library's
# commands, over the frame's file system kept in memory).
set -e
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build}
QUORBEL_FUZZ_BUILD="$build/fuzz"
. "$here/tests/archivers/memfs_build.sh"
memfs_build plan_memfs_tests
for lib in unlha sevenzip; do
  echo "== $lib"
  "$QUORBEL_FUZZ_BUILD/extractplan_memfs_$lib"
done
