#!/bin/sh
# The work-file section reader and path forming, built natively with the
# address and undefined-behaviour sanitizers: tests/native/workformat_test.cpp
# (random data in buffers of exactly its size; a state file cut at every length).
set -e
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build}
work="$build/tests/native-workformat"
mkdir -p "$work"
# clang-14 is what scripts/setup installs (with its sanitizer runtime); g++ will do too.
cxx=$(command -v clang++-14 || command -v g++)
"$cxx" -std=c++17 -O1 -g -Wall -Wextra -Werror -fsanitize=address,undefined -fno-sanitize-recover=all -I"$here" \
    "$here/tests/native/workformat_test.cpp" "$here/workfile/workformat.cpp" -o "$work/workformat_test"
"$work/workformat_test"
