include(${CMAKE_CURRENT_LIST_DIR}/sources.cmake)
# Builds liblz4 statically from the lz4 source that scripts/setup unpacks into
# the build area: the block format, the frame format and its xxHash (lz4hc.c
# because the frame code refers to it).
# quorbel_add_lz4(<target> <lz4 source dir>)
function(quorbel_add_lz4 target src)
  set(l ${src}/lib)
  add_library(${target} STATIC ${l}/lz4.c ${l}/lz4frame.c ${l}/lz4hc.c ${l}/xxhash.c)
  target_include_directories(${target} SYSTEM PUBLIC ${l})
  target_compile_definitions(${target} PRIVATE XXH_NAMESPACE=LZ4_)
  # Foreign code: its warnings are not ours to fix, and -Werror must not stop the build.
  target_compile_options(${target} PRIVATE -w -O2)
  quorbel_debian_source(lz4 ${src} ${target})
endfunction()
