# Builds the decoders of lhasa (Simon Howard, ISC license) statically from the
# lib/ folder of Debian's lhasa source package, which scripts/setup unpacks
# into the build area: -lh1-, -lh4- to -lh7-, -lhx-, LArc's -lz5- and -lzs-,
# PMarc's -pm1- and -pm2-, and the stored methods. Only its decoder interface
# (public/lha_decoder.h) is used, by archivers/lzh/lzhold.cpp.
# quorbel_add_lhasa(<target> <lhasa source dir>)
function(quorbel_add_lhasa target src)
  set(l ${src}/lib)
  # lhasa 0.3.1's -pm2- decoder looks up the length of a copy in a table of
  # six rows (copy_decode) with a row number taken from the data, so damaged
  # data reads past the table (history_get_count). It is built from a copy of
  # pm2_decoder.c made in the build area in which that row number is checked
  # first, and an unusable one ends the decoding as any other bad code does;
  # the source tree stays as it is.
  file(READ ${l}/pm2_decoder.c pm2)
  set(unchecked "return decode_variable_length(&decoder->bit_stream_reader,\n\t\t                              copy_decode, code - 15);")
  string(FIND "${pm2}" "${unchecked}" at)
  if(at LESS 0)
    message(FATAL_ERROR "lhasa: ${l}/pm2_decoder.c is not the version whose copy-length lookup is checked here")
  endif()
  string(REPLACE "${unchecked}"
    "if (code - 15 >= sizeof(copy_decode) / sizeof(*copy_decode)) return -1;\n\t\t${unchecked}" pm2 "${pm2}")
  set(checked ${CMAKE_CURRENT_BINARY_DIR}/${target}/pm2_decoder.c)
  file(WRITE ${checked}.new "${pm2}")
  file(COPY_FILE ${checked}.new ${checked} ONLY_IF_DIFFERENT)
  add_library(${target} STATIC
    ${l}/lha_decoder.c ${l}/crc16.c ${l}/null_decoder.c
    ${l}/lh1_decoder.c ${l}/lh5_decoder.c ${l}/lh6_decoder.c ${l}/lh7_decoder.c ${l}/lhx_decoder.c
    ${l}/lz5_decoder.c ${l}/lzs_decoder.c ${l}/pm1_decoder.c ${checked})
  target_include_directories(${target} PRIVATE ${l})
  target_include_directories(${target} SYSTEM PUBLIC ${l}/public)
  # Foreign code: its warnings are not ours to fix, and -Werror must not stop the build.
  target_compile_options(${target} PRIVATE -w -O2)
endfunction()
