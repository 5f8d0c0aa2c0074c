# The resource locks of the tests (included by tests/CMakeLists.txt and by
# the folders of the archiver libraries' tests).
#
# What the tests share on the one Wine desktop, and the locks that keep apart
# only the tests that share it (every other test runs beside them):
# - Real input (SendInput) and the keys it holds are one for the desktop, and
#   it goes to whatever window is in front. Every test that makes the main
#   window or starts Quorbel.exe reads the held keys (each command, the
#   start-up) and brings windows of its own to the front (dialogs). Such a
#   test takes one of the QUORBEL_INPUT_SLOTS locks "input_N", in turn, and
#   so do the archiver libraries' tests (their progress windows and
#   self-extracting programs come to the front); a test that sends input
#   takes all of them: it runs beside no such test, and they run beside
#   each other as before. The scripts that drive Quorbel.exe with
#   tests/journeys/driver.exe have a prefix, a wineserver and an X server of
#   their own (tests/journeys/common.sh): they share nothing of this, only
#   the journeys' prefix between two of them.
# - A start of Quorbel.exe hands its paths to any main window titled
#   "  Quorbel", as a test's own window is once it has read or written a
#   state or work file: a test that starts Quorbel.exe takes all "input_N"
#   locks as well.
# - The clipboard is one for the whole desktop: a test that opens it while
#   another holds it open fails.
# - C:\in and C:\out, the example paths that some tests use as they are; the
#   fixture's program folder C:\qbprog (where the state file goes) and its
#   work folder C:\qbwork; C:\qbnames, of the names tests and of the script
#   that runs their row with the real libraries. Every other test has a folder of its own
#   (C:\qb<name>\, or tests/archivers/tmp-<name> for the Python tests).
# - The native fuzz build folder is built in by the tests that use it.
set(QUORBEL_INPUT_SLOTS 12)

# One of the input locks, in turn.
function(quorbel_input_slot name)
  get_property(turn GLOBAL PROPERTY QUORBEL_INPUT_TURN)
  if(NOT turn)
    set(turn 0)
  endif()
  math(EXPR slot "${turn} % ${QUORBEL_INPUT_SLOTS} + 1")
  math(EXPR turn "${turn} + 1")
  set_property(GLOBAL PROPERTY QUORBEL_INPUT_TURN ${turn})
  set_property(TEST ${name} APPEND PROPERTY RESOURCE_LOCK input_${slot})
endfunction()

# An input lock for every test of the calling folder: the archiver libraries'
# tests run Windows programs on the suite's prefix, whose progress windows
# and self-extracting programs come to the front.
function(quorbel_input_slot_for_folder)
  get_property(tests DIRECTORY PROPERTY TESTS)
  foreach(t ${tests})
    quorbel_input_slot(${t})
  endforeach()
endfunction()

# The locks of a test of this folder, from what its source uses.
function(quorbel_test_locks name source)
  file(READ ${source} content)
  set(locks "")
  if(content MATCHES "C:\\\\\\\\(in|out)" OR content MATCHES "C:\\\\(in|out)")
    list(APPEND locks c_in_out)
  endif()
  # What a source names, and the lock it takes then.
  foreach(pair "qbprog=qbprog" "qbwork=qbwork" "qbnames=qbnames" "Clipboard=clipboard" "QUORBEL_FUZZ_BUILD=fuzz_build")
    string(REPLACE "=" ";" pair "${pair}")
    list(GET pair 0 word)
    list(GET pair 1 lock)
    if(content MATCHES "${word}")
      list(APPEND locks ${lock})
    endif()
  endforeach()
  if(content MATCHES "need_display")
    if(content MATCHES "journeys/prefix")
      set_tests_properties(${name} PROPERTIES RESOURCE_LOCK journeys_prefix)
    endif()
    return()
  endif()
  # A program that starts Quorbel.exe, or a script that runs it under Wine.
  set(starts FALSE)
  if(content MATCHES "Quorbel\\.exe" AND content MATCHES "CreateProcess|wine|run_driver")
    set(starts TRUE)
  endif()
  if(starts OR content MATCHES "KeysHeld|SendKey|SendMouseClick|SendInput|run_driver")
    foreach(i RANGE 1 ${QUORBEL_INPUT_SLOTS})
      list(APPEND locks input_${i})
    endforeach()
  endif()
  if(locks)
    set_tests_properties(${name} PROPERTIES RESOURCE_LOCK "${locks}")
  endif()
  # A test that makes the main window, or a script that runs Windows
  # programs on the suite's prefix (the hostile archives).
  if(NOT "input_1" IN_LIST locks AND content MATCHES "MainWindowTest|CreateTestMainWindow|python3")
    quorbel_input_slot(${name})
  endif()
endfunction()
