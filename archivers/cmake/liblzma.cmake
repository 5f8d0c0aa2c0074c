include(${CMAKE_CURRENT_LIST_DIR}/sources.cmake)
# Builds liblzma (LZMA, LZMA2 and the x86 filter; the .xz stream decoder;
# single-threaded) statically
# from the xz-utils source that scripts/setup unpacks into the build area.
# quorbel_add_liblzma(<target> <xz source dir>)
function(quorbel_add_liblzma target xz)
  set(l ${xz}/src/liblzma)
  add_library(${target} STATIC
    ${l}/check/check.c ${l}/check/crc32_table.c ${l}/check/crc32_fast.c
    ${l}/check/crc64_table.c ${l}/check/crc64_fast.c
    ${l}/common/common.c ${l}/common/filter_common.c
    ${l}/common/filter_encoder.c ${l}/common/filter_decoder.c
    ${l}/common/filter_flags_encoder.c ${l}/common/filter_flags_decoder.c
    ${l}/common/filter_buffer_encoder.c ${l}/common/filter_buffer_decoder.c
    ${l}/common/vli_encoder.c ${l}/common/vli_decoder.c ${l}/common/vli_size.c
    ${l}/common/easy_preset.c
    ${l}/common/stream_decoder.c ${l}/common/stream_flags_decoder.c ${l}/common/stream_flags_common.c
    ${l}/common/block_decoder.c ${l}/common/block_header_decoder.c ${l}/common/block_util.c
    ${l}/common/index_hash.c ${l}/common/index.c
    ${l}/lz/lz_encoder.c ${l}/lz/lz_encoder_mf.c ${l}/lz/lz_decoder.c
    ${l}/lzma/lzma_encoder.c ${l}/lzma/lzma_encoder_presets.c
    ${l}/lzma/lzma_encoder_optimum_fast.c ${l}/lzma/lzma_encoder_optimum_normal.c
    ${l}/lzma/lzma_decoder.c ${l}/lzma/lzma2_encoder.c ${l}/lzma/lzma2_decoder.c
    ${l}/lzma/fastpos_table.c
    ${l}/rangecoder/price_table.c
    ${l}/simple/simple_coder.c ${l}/simple/simple_encoder.c
    ${l}/simple/simple_decoder.c ${l}/simple/x86.c)
  target_include_directories(${target} PRIVATE
    ${l}/common ${l}/check ${l}/lz ${l}/rangecoder ${l}/lzma ${l}/simple ${l}/delta
    ${xz}/src/common)
  target_include_directories(${target} SYSTEM PUBLIC ${l}/api)
  target_compile_definitions(${target} PRIVATE
    HAVE_CHECK_CRC32 HAVE_CHECK_CRC64
    HAVE_ENCODERS HAVE_DECODERS
    HAVE_ENCODER_LZMA1 HAVE_ENCODER_LZMA2 HAVE_ENCODER_X86
    HAVE_DECODER_LZMA1 HAVE_DECODER_LZMA2 HAVE_DECODER_X86
    HAVE_MF_HC3 HAVE_MF_HC4 HAVE_MF_BT2 HAVE_MF_BT3 HAVE_MF_BT4
    HAVE_STDBOOL_H HAVE__BOOL HAVE_STDINT_H HAVE_INTTYPES_H
    HAVE___BUILTIN_BSWAPXX HAVE___BUILTIN_ASSUME_ALIGNED
    TUKLIB_SYMBOL_PREFIX=lzma_ TUKLIB_FAST_UNALIGNED_ACCESS
    HAVE_VISIBILITY=0 NDEBUG)
  target_compile_definitions(${target} PUBLIC LZMA_API_STATIC)
  # Foreign code: its warnings are not ours to fix, and -Werror must not stop the build.
  target_compile_options(${target} PRIVATE -w -O2)
  quorbel_debian_source(xz-utils ${xz} ${target})
endfunction()
