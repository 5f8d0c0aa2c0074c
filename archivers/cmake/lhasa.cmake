include(${CMAKE_CURRENT_LIST_DIR}/sources.cmake)
# Builds the decoders of lhasa (Simon Howard, ISC license) statically from the
# lib/ folder of Debian's lhasa source package, which scripts/setup unpacks
# into the build area: -lh1-, -lh4- to -lh7-, -lhx-, LArc's -lz5- and -lzs-,
# PMarc's -pm1- and -pm2-, and the stored methods. Only its decoder interface
# (public/lha_decoder.h) is used, by archivers/lzh/lzhold.cpp.
# quorbel_add_lhasa(<target> <lhasa source dir>)
function(quorbel_add_lhasa target src)
  set(l ${src}/lib)
  # lhasa 0.3.1's -pm2- decoder looks up the length of a copy in a table of
  # six rows with a row number taken from the data, so damaged data would read
  # past the table. patches/lhasa/pm2-copy-row-check.patch, which scripts/setup
  # applies, checks the row first: a tree without it is not built.
  file(READ ${l}/pm2_decoder.c pm2)
  string(FIND "${pm2}" "if (code - 15 >= sizeof(copy_decode) / sizeof(*copy_decode))" at)
  if(at LESS 0)
    message(FATAL_ERROR "lhasa: ${l}/pm2_decoder.c lacks the copy-length row check of "
      "archivers/cmake/patches/lhasa/pm2-copy-row-check.patch: run scripts/setup, or apply it (patch -p1)")
  endif()
  add_library(${target} STATIC
    ${l}/lha_decoder.c ${l}/crc16.c ${l}/null_decoder.c
    ${l}/lh1_decoder.c ${l}/lh5_decoder.c ${l}/lh6_decoder.c ${l}/lh7_decoder.c ${l}/lhx_decoder.c
    ${l}/lz5_decoder.c ${l}/lzs_decoder.c ${l}/pm1_decoder.c ${l}/pm2_decoder.c)
  target_include_directories(${target} PRIVATE ${l})
  target_include_directories(${target} SYSTEM PUBLIC ${l}/public)
  # Foreign code: its warnings are not ours to fix, and -Werror must not stop the build.
  target_compile_options(${target} PRIVATE -w -O2)
  quorbel_debian_source(lhasa ${src} ${target})
endfunction()
