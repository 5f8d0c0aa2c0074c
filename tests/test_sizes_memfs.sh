#!/bin/sh
# Files of the sizes at and around the pieces in which the writers and readers
# cut data, through every writer of both libraries (also with a password) and
# back, over the frame's file system kept in memory, with the peer tools (7zz,
# unzip, lhasa) checking each archive (tests/archivers/sizes_memfs.cpp, built
# natively with the fuzz programs' sanitizers, once with each library's
# commands). The formats run as separate programs, two at a time.
set -e
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build}
QUORBEL_FUZZ_BUILD="$build/fuzz"
. "$here/tests/archivers/memfs_build.sh"
memfs_build sizes_memfs_tests
work="$build/tests/sizes-memfs"
rm -rf "$work"
mkdir -p "$work"
printf '%s\n' "sevenzip 7z-password" "sevenzip 7z" "unlha lh5" "sevenzip 7z-mx7" "unlha lh6" "sevenzip zip" \
  "unlha lzh-program" "sevenzip zip-aes" "sevenzip 7z-program" "sevenzip zip-zipcrypto" "sevenzip 7z-blocks" \
  "sevenzip 7z-password-names" "sevenzip 7z-password-blocks" |
  xargs -P 2 -L 1 sh -c '"$0/sizes_memfs_$2" "$1/$3" "$3" >"$1/$3.log" 2>&1 || echo failed >"$1/$3.failed"' \
    "$QUORBEL_FUZZ_BUILD" "$work"
status=0
for log in "$work"/*.log; do
  name=$(basename "$log" .log)
  echo "== $name"
  cat "$log"
  [ ! -f "$work/$name.failed" ] || status=1
done
[ "$status" = 0 ] && rm -rf "$work"
exit "$status"
