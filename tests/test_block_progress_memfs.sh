#!/bin/sh
# What 7-zip32.dll's progress shows while its worker threads have not yet
# compressed the data handed to them (7z in blocks, ZIP in pieces), over the
# frame's file system kept in memory, built natively with the fuzz programs'
# sanitizers (tests/archivers/block_progress_memfs.cpp).
set -e
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build}
QUORBEL_FUZZ_BUILD="$build/fuzz"
. "$here/tests/archivers/memfs_build.sh"
memfs_build block_progress_memfs
"$QUORBEL_FUZZ_BUILD/block_progress_memfs"
