#!/bin/sh
# The ZIP writer's Deflate in pieces on worker threads, built natively with
# the fuzz programs' sanitizers: sizes on and around the piece size, long
# matches across the cuts, the same bytes on any number of threads, and a
# worker thread that cannot be created (tests/archivers/piece_deflate_native.cpp).
set -e
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build}
QUORBEL_FUZZ_BUILD="$build/fuzz"
. "$here/tests/archivers/memfs_build.sh"
memfs_build piece_deflate_native
"$QUORBEL_FUZZ_BUILD/piece_deflate_native"
