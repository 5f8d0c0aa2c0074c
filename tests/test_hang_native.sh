#!/bin/sh
# Inputs whose cost once grew much faster than their size (an LZH scan over
# many headers, BZip2 blocks full of false block magics, a 7z whose LZMA feeds
# BZip2): the counted work grows linearly, memory stays bounded, a cancel ends
# the work, and a failed thread creation degrades. tests/archivers/hang_native.cpp,
# built natively with the fuzz programs' sanitizers, over the inputs that
# tests/archivers/hang_inputs.py makes.
set -e
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build}
QUORBEL_FUZZ_BUILD="$build/fuzz"
cxx=$(command -v clang++-14 || command -v clang++)
cc=$(command -v clang-14 || command -v clang)
[ -f "$QUORBEL_FUZZ_BUILD/build.ninja" ] ||
  cmake -S "$here/fuzz" -B "$QUORBEL_FUZZ_BUILD" -G Ninja -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_C_COMPILER="$cc" >/dev/null
cmake --build "$QUORBEL_FUZZ_BUILD" --target hang_native >/dev/null
inputs="$build/tests/native-hang"
rm -rf "$inputs"
mkdir -p "$inputs"
python3 "$here/tests/archivers/hang_inputs.py" "$inputs"
"$QUORBEL_FUZZ_BUILD/hang_native" "$inputs"
