# Builds the decoders of lhasa (Simon Howard, ISC license) statically from the
# lib/ folder of Debian's lhasa source package, which scripts/setup unpacks
# into the build area: -lh1-, -lh4- to -lh7-, -lhx-, LArc's -lz5- and -lzs-,
# PMarc's -pm1- and -pm2-, and the stored methods. Only its decoder interface
# (public/lha_decoder.h) is used, by archivers/lzh/lzhold.cpp.
# quorbel_add_lhasa(<target> <lhasa source dir>)
function(quorbel_add_lhasa target src)
  set(l ${src}/lib)
  add_library(${target} STATIC
    ${l}/lha_decoder.c ${l}/crc16.c ${l}/null_decoder.c
    ${l}/lh1_decoder.c ${l}/lh5_decoder.c ${l}/lh6_decoder.c ${l}/lh7_decoder.c ${l}/lhx_decoder.c
    ${l}/lz5_decoder.c ${l}/lzs_decoder.c ${l}/pm1_decoder.c ${l}/pm2_decoder.c)
  target_include_directories(${target} PRIVATE ${l})
  target_include_directories(${target} SYSTEM PUBLIC ${l}/public)
  # Foreign code: its warnings are not ours to fix, and -Werror must not stop the build.
  target_compile_options(${target} PRIVATE -w -O2)
endfunction()
