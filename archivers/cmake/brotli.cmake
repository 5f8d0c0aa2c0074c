include(${CMAKE_CURRENT_LIST_DIR}/sources.cmake)
# Builds Brotli's decoder statically from the brotli source that scripts/setup
# unpacks into the build area: c/common and c/dec, without the encoder.
# quorbel_add_brotli(<target> <brotli source dir>)
function(quorbel_add_brotli target src)
  set(c ${src}/c)
  add_library(${target} STATIC
    ${c}/common/constants.c ${c}/common/context.c ${c}/common/dictionary.c ${c}/common/platform.c
    ${c}/common/transform.c ${c}/dec/bit_reader.c ${c}/dec/decode.c ${c}/dec/huffman.c ${c}/dec/state.c)
  target_include_directories(${target} SYSTEM PUBLIC ${c}/include)
  # Foreign code: its warnings are not ours to fix, and -Werror must not stop the build.
  target_compile_options(${target} PRIVATE -w -O2)
  quorbel_debian_source(brotli ${src} ${target})
endfunction()
