include(${CMAKE_CURRENT_LIST_DIR}/sources.cmake)
# Builds libbzip2 statically from the bzip2 source that scripts/setup unpacks
# into the build area, without stdio (the library reports internal errors
# through bz_internal_error, which its user defines). The compressor's files
# come along because bzlib.c refers to them.
# quorbel_add_bzip2(<target> <bzip2 source dir>)
function(quorbel_add_bzip2 target src)
  add_library(${target} STATIC
    ${src}/bzlib.c ${src}/decompress.c ${src}/huffman.c ${src}/crctable.c ${src}/randtable.c
    ${src}/compress.c ${src}/blocksort.c)
  target_include_directories(${target} SYSTEM PUBLIC ${src})
  target_compile_definitions(${target} PRIVATE BZ_NO_STDIO)
  # Foreign code: its warnings are not ours to fix, and -Werror must not stop the build.
  target_compile_options(${target} PRIVATE -w -O2)
  quorbel_debian_source(bzip2 ${src} ${target})
endfunction()
