#!/bin/sh
# The archiver frame's portable part over the fuzz programs' in-memory file
# system (Windows' letter case and trimming rules, files with any attributes
# and reparse tags), built natively: tests/archivers/frame_native_test.cpp.
set -e
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build}
work="$build/tests/native-archframe"
mkdir -p "$work"
# The test replaces operator new (failing allocations on worker threads),
# which the address sanitizer's runtime would take over: undefined behaviour only.
cxx=$(command -v clang++-14 || command -v g++)
common="$here/archivers/common"
# Every portable file of the frame (the Win32 layer is *_win.cpp).
sources=$(ls "$common"/*.cpp | grep -v '_win\.cpp$')
# shellcheck disable=SC2086
"$cxx" -std=c++17 -O1 -g -pthread -Wall -Wextra -Werror -fsanitize=undefined -fno-sanitize-recover=all \
    -I"$here/archivers" -I"$here/fuzz" "$here/tests/archivers/frame_native_test.cpp" $sources \
    "$here/fuzz/support/memfs.cpp" -o "$work/frame_native_test"
"$work/frame_native_test"
