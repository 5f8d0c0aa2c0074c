include(${CMAKE_CURRENT_LIST_DIR}/sources.cmake)
# Builds libdeflate's raw Deflate compressor and its CRC-32 statically from
# the libdeflate source that scripts/setup unpacks into the build area:
# deflate_compress.c and crc32.c with their helpers and the x86 feature check
# (the CRC takes PCLMULQDQ where the processor has it, found at run time); the
# decompressors and the zlib and gzip wrappers stay out (zlib reads every
# stream).
# quorbel_add_libdeflate(<target> <libdeflate source dir>)
function(quorbel_add_libdeflate target src)
  add_library(${target} STATIC
    ${src}/lib/deflate_compress.c ${src}/lib/crc32.c ${src}/lib/utils.c ${src}/lib/x86/cpu_features.c)
  target_include_directories(${target} SYSTEM PUBLIC ${src})
  # Foreign code: its warnings are not ours to fix, and -Werror must not stop the build.
  target_compile_options(${target} PRIVATE -w -O2)
  quorbel_debian_source(libdeflate ${src} ${target})
endfunction()
