# The trees of Debian's source packages that the outside libraries are built
# from, as scripts/setup unpacks them: the version sources.lock pins, with
# Debian's patches and those of patches/PACKAGE/ applied. setup leaves a stamp
# (.quorbel-source) in each tree naming the version and the project's patches.
include_guard(GLOBAL)

# quorbel_debian_source(<package> <tree> <target>): <target> is built from
# <tree>, Debian's source package <package>. A tree that setup unpacked from
# another version, or with other patches, than the repository names stops the
# configure step; a tree that setup did not unpack (unpacked by hand) is
# built as it is, with a note.
function(quorbel_debian_source package tree target)
  set(lock ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/sources.lock)
  set_property(GLOBAL APPEND PROPERTY QUORBEL_DEBIAN_SOURCES "${package}|${tree}|${target}")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${lock})
  file(STRINGS ${lock} lines)
  set(want "")
  foreach(line IN LISTS lines)
    string(REGEX MATCH "^([^# \t]+)[ \t]+([^ \t]+)[ \t]+([0-9a-f]+)" m "${line}")
    if(m AND CMAKE_MATCH_1 STREQUAL package)
      set(want "${package} ${CMAKE_MATCH_2} ${CMAKE_MATCH_3}")
    endif()
  endforeach()
  if(NOT want)
    message(FATAL_ERROR "${package} has no line in ${lock}")
  endif()
  file(GLOB patches ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/patches/${package}/*.patch)
  list(SORT patches)
  foreach(p IN LISTS patches)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${p})
    file(SHA256 ${p} sum)
    get_filename_component(name ${p} NAME)
    string(APPEND want "\npatch ${name} ${sum}")
  endforeach()
  set(stamp ${tree}/.quorbel-source)
  if(EXISTS ${stamp})
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${stamp})
    file(READ ${stamp} got)
    string(STRIP "${got}" got)
    if(NOT got STREQUAL want)
      string(REPLACE "\n" " / " got "${got}")
      string(REPLACE "\n" " / " want "${want}")
      message(FATAL_ERROR "${tree} holds ${got}, but the repository asks for ${want} "
        "(archivers/cmake/sources.lock, archivers/cmake/patches): run scripts/setup")
    endif()
  elseif(EXISTS ${tree})
    message(STATUS "${tree} was not unpacked by scripts/setup: its version and patches are not checked")
  endif()
endfunction()

# quorbel_debian_source_tests(): writes the list of the trees and the files
# the build compiles from each (debian-sources.txt in the build folder) and
# adds the tests that check them with scripts/check-sources:
# debian_patches_applied (every patch that touches a compiled file is
# applied) and debian_sources_locked (each tree is the version sources.lock
# pins, down to the hashes of the fetched files).
function(quorbel_debian_source_tests)
  set(lock ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/sources.lock)
  get_property(trees GLOBAL PROPERTY QUORBEL_DEBIAN_SOURCES)
  if(NOT trees)
    return()
  endif()
  find_package(Python3 COMPONENTS Interpreter)
  if(NOT Python3_FOUND)
    return()
  endif()
  set(content "")
  foreach(t IN LISTS trees)
    string(REPLACE "|" ";" t "${t}")
    list(GET t 0 package)
    list(GET t 1 tree)
    list(GET t 2 target)
    string(APPEND content "${package}\t${tree}\t$<TARGET_PROPERTY:${target},SOURCES>\n")
  endforeach()
  set(manifest ${CMAKE_BINARY_DIR}/debian-sources.txt)
  file(GENERATE OUTPUT ${manifest} CONTENT "${content}")
  get_filename_component(check ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/../../scripts/check-sources ABSOLUTE)
  set(ninja "")
  if(CMAKE_GENERATOR MATCHES "Ninja")
    set(ninja ${CMAKE_MAKE_PROGRAM})
  endif()
  add_test(NAME debian_patches_applied
    COMMAND ${Python3_EXECUTABLE} ${check} build ${manifest} ${CMAKE_BINARY_DIR} ${ninja})
  add_test(NAME debian_sources_locked
    COMMAND ${Python3_EXECUTABLE} ${check} lock ${lock} ${manifest})
  set_tests_properties(debian_patches_applied debian_sources_locked PROPERTIES TIMEOUT 120)
endfunction()
