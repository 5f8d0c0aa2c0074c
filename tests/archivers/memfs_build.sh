# Sourced by the tests of the libraries' commands over the memory file system:
# memfs_build TARGET configures the native fuzz build in $QUORBEL_FUZZ_BUILD
# (clang, the fuzz programs' sanitizers) when it is not yet, from the source
# tree $here, and builds TARGET there.
memfs_build() {
  cxx=$(command -v clang++-14 || command -v clang++)
  cc=$(command -v clang-14 || command -v clang)
  [ -f "$QUORBEL_FUZZ_BUILD/build.ninja" ] ||
    cmake -S "$here/fuzz" -B "$QUORBEL_FUZZ_BUILD" -G Ninja -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_C_COMPILER="$cc" >/dev/null
  cmake --build "$QUORBEL_FUZZ_BUILD" --target "$1" >/dev/null
}
