#!/bin/sh
# The byte-level path and drop-block code, built natively with the address
# and undefined-behaviour sanitizers and fed random texts:
# tests/native/pathtext_test.cpp.
set -e
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build}
work="$build/tests/native-pathtext"
mkdir -p "$work"
# clang-14 is what scripts/setup installs (with its sanitizer runtime); g++ will do too.
cxx=$(command -v clang++-14 || command -v g++)
"$cxx" -std=c++17 -O1 -g -Wall -Wextra -Werror -fsanitize=address,undefined -fno-sanitize-recover=all -I"$here" \
    "$here/tests/native/pathtext_test.cpp" "$here/util/pathtext.cpp" "$here/util/dropnames.cpp" -o "$work/pathtext_test"
"$work/pathtext_test"
