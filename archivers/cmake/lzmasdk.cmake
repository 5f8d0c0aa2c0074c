include(${CMAKE_CURRENT_LIST_DIR}/sources.cmake)
# Builds the public-domain C coders of the LZMA SDK statically from the C/
# folder of Debian's 7zip source package, which scripts/setup unpacks into the
# build area: LZMA and LZMA2 decoding, BCJ2 and the branch filters, Delta,
# PPMd (7z's variant H and ZIP's variant I), AES, SHA-1, SHA-256 and the CRC.
# quorbel_add_lzmasdk(<target> <7zip source dir>)
function(quorbel_add_lzmasdk target src)
  set(c ${src}/C)
  add_library(${target} STATIC
    ${c}/LzmaDec.c ${c}/Lzma2Dec.c
    ${c}/Bcj2.c ${c}/Bra.c ${c}/Bra86.c ${c}/BraIA64.c ${c}/Delta.c
    ${c}/Ppmd7.c ${c}/Ppmd7Dec.c ${c}/Ppmd8.c ${c}/Ppmd8Dec.c
    ${c}/Aes.c ${c}/AesOpt.c ${c}/Sha1.c ${c}/Sha1Opt.c ${c}/Sha256.c ${c}/Sha256Opt.c
    ${c}/7zCrc.c ${c}/7zCrcOpt.c ${c}/CpuArch.c)
  target_include_directories(${target} SYSTEM PUBLIC ${c})
  # Foreign code: its warnings are not ours to fix, and -Werror must not stop the build.
  target_compile_options(${target} PRIVATE -w -O2)
  quorbel_debian_source(7zip ${src} ${target})
endfunction()
