include(${CMAKE_CURRENT_LIST_DIR}/sources.cmake)
# Builds libzstd's decompressor statically from the zstd source that
# scripts/setup unpacks into the build area: lib/common and lib/decompress,
# single-threaded, without the assembler Huffman loops, without the legacy
# formats and without the dictionary builder.
# quorbel_add_zstd(<target> <zstd source dir>)
function(quorbel_add_zstd target src)
  set(l ${src}/lib)
  add_library(${target} STATIC
    ${l}/common/debug.c ${l}/common/entropy_common.c ${l}/common/error_private.c
    ${l}/common/fse_decompress.c ${l}/common/xxhash.c ${l}/common/zstd_common.c
    ${l}/decompress/huf_decompress.c ${l}/decompress/zstd_ddict.c
    ${l}/decompress/zstd_decompress.c ${l}/decompress/zstd_decompress_block.c)
  target_include_directories(${target} SYSTEM PUBLIC ${l})
  target_include_directories(${target} PRIVATE ${l}/common)
  target_compile_definitions(${target} PRIVATE ZSTD_DISABLE_ASM ZSTD_LEGACY_SUPPORT=0 ZSTD_MULTITHREAD=0
    XXH_NAMESPACE=ZSTD_ NDEBUG)
  # Foreign code: its warnings are not ours to fix, and -Werror must not stop the build.
  target_compile_options(${target} PRIVATE -w -O2)
  quorbel_debian_source(libzstd ${src} ${target})
endfunction()
