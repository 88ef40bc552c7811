# The tests on Linux: the test programs, the unit tests on the headless
# console and the end-to-end tests. (The Windows build's are
# windows/CMakeLists.txt's, on the same unit tests' sources.)

# A screen of every glyph and colour, for the end-to-end tests.
add_executable(glyph_screen tests/glyph_screen.cpp)
target_link_libraries(glyph_screen PRIVATE accrue_terminal accrue_console)

# The screen after the opening and one pass, for the README's picture.
add_executable(screen_dump tests/screen_dump.cpp)
target_link_libraries(screen_dump PRIVATE accrue_headless accrue_calculator)

# The accrual's bits for triples read, which the Windows build's are held
# against (make test-windows).
add_executable(accrual_bits tests/accrual_bits.cpp)
target_link_libraries(accrual_bits PRIVATE accrue_headless accrue_calculator)

# The program on a real terminal with a fixed seed, reporting its cells at
# each key wait and at the end, for the test on the Linux console
# (make test-linux-console). The back end's key wait and exit are wrapped
# at link time; the program's code is the program's own.
add_executable(console_cells tests/linux_console/console_cells.cpp tests/console_cells.cpp)
target_link_libraries(console_cells PRIVATE accrue_terminal accrue_calculator)
target_link_options(console_cells PRIVATE
  -Wl,--wrap=_Z14BackendReadKeyv -Wl,--wrap=_Z11BackendExiti)

# Unit tests, on the headless console. The program itself builds without
# GoogleTest; make test installs it first.
enable_testing()
find_package(GTest QUIET)
if(NOT GTest_FOUND)
  message(STATUS "unit tests: left out without GoogleTest, which make test installs")
else()
  include(GoogleTest)
  # And those held against MPFR.
  add_executable(unit_tests ${portable_unit_tests}
    calculator/numbers_oracle_test.cpp
    messages/message_charset_test.cpp
    number/decimal_test.cpp)
  if(ACCRUE_WIDE_LONG_DOUBLE)
    target_sources(unit_tests PRIVATE number/numbers_test.cpp)
  endif()
  target_link_libraries(unit_tests PRIVATE ${unit_test_libraries} GTest::gtest_main)
  # The software arithmetic against the x87, where there is one.
  if(ACCRUE_X87_LONG_DOUBLE)
    target_sources(unit_tests PRIVATE number/extended_test.cpp)
  endif()
  # MPFR: the exact arithmetic that the number tests are held against.
  target_link_libraries(unit_tests PRIVATE mpfr gmp)
  # A hang fails its test instead of stalling the run.
  gtest_discover_tests(unit_tests DISCOVERY_TIMEOUT 30 PROPERTIES TIMEOUT 120 LABELS unit)
  # The outputs written whole and taken back, on pipes and a file of their own.
  add_executable(system_tests system/posix_test.cpp)
  target_link_libraries(system_tests PRIVATE accrue_system GTest::gtest_main)
  gtest_discover_tests(system_tests DISCOVERY_TIMEOUT 30 PROPERTIES TIMEOUT 120 LABELS unit)
  # The byte display, on a scripted byte back end of the test's own.
  add_executable(byte_display_tests screen/byte_display_test.cpp)
  target_link_libraries(byte_display_tests PRIVATE accrue_byte_display GTest::gtest_main)
  gtest_discover_tests(byte_display_tests DISCOVERY_TIMEOUT 30 PROPERTIES TIMEOUT 120 LABELS unit)
  # The terminal's description: its terminfo entry against the system's own
  # database, and who it is by its answers and its environment.
  add_executable(terminfo_tests screen/terminal/terminfo_test.cpp
    screen/terminal/identity_test.cpp)
  target_link_libraries(terminfo_tests PRIVATE accrue_terminfo GTest::gtest_main)
  gtest_discover_tests(terminfo_tests DISCOVERY_TIMEOUT 30 PROPERTIES TIMEOUT 120 LABELS unit)
  # The terminal's give-back, written into a pipe of the test's own.
  add_executable(give_back_tests screen/terminal/give_back_test.cpp)
  target_link_libraries(give_back_tests PRIVATE accrue_terminal accrue_calculator GTest::gtest_main)
  gtest_discover_tests(give_back_tests DISCOVERY_TIMEOUT 30 PROPERTIES TIMEOUT 120 LABELS unit)
endif()

# End-to-end tests: a built program (a target, or a script standing in for
# it) in a real terminal (tmux). Each script is given the program it runs,
# and any further arguments after it. A script none of whose tests can run
# on this machine exits with 77, and counts as skipped.
function(add_e2e_test name program)
  if(TARGET ${program})
    set(program $<TARGET_FILE:${program}>)
  endif()
  add_test(NAME e2e_${name} COMMAND python3 ${CMAKE_SOURCE_DIR}/tests/${name}.py
           ${program} ${ARGN})
  set_tests_properties(e2e_${name} PROPERTIES TIMEOUT 300 LABELS e2e SKIP_RETURN_CODE 77)
endfunction()
# A library that slows the program's writes to the terminal, for the timing
# test; built without the sanitizers, which it is preloaded beside.
add_library(slow_write MODULE tests/slow_write.cpp)
target_compile_options(slow_write PRIVATE -fno-sanitize=all)
target_link_options(slow_write PRIVATE -fno-sanitize=all)
target_link_libraries(slow_write PRIVATE ${CMAKE_DL_LIBS})
if(CMAKE_CROSSCOMPILING)
  # Cross-compiled, the program runs here under the emulator: a script that
  # stands in its place, for the dialogue's and the batch mode's tests. The
  # batch mode's speed is not held against the emulator's.
  if(CMAKE_CROSSCOMPILING_EMULATOR)
    list(JOIN CMAKE_CROSSCOMPILING_EMULATOR " " emulator)
    foreach(program accrue accrual_bits)
      file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/${program}-emulated
           CONTENT "#!/bin/sh\nexec ${emulator} $<TARGET_FILE:${program}> \"$@\"\n"
           FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                            WORLD_READ WORLD_EXECUTE)
    endforeach()
    set(emulated ${CMAKE_BINARY_DIR}/accrue-emulated)
    add_e2e_test(test_dialogue ${emulated})
    add_e2e_test(test_batch ${emulated})
    set_tests_properties(e2e_test_dialogue e2e_test_batch PROPERTIES LABELS e2e-emulated)
    set_tests_properties(e2e_test_batch PROPERTIES ENVIRONMENT ACCRUE_EMULATED=1)
    # Its results and bits against a native build's (make test-cross).
    if(ACCRUE_REFERENCE_BUILD)
      add_e2e_test(test_cross_batch ${emulated} ${CMAKE_BINARY_DIR}/accrual_bits-emulated
                   ${ACCRUE_REFERENCE_BUILD})
      set_tests_properties(e2e_test_cross_batch PROPERTIES LABELS e2e-emulated TIMEOUT 1500)
    endif()
  endif()
else()
  add_e2e_test(test_bad_input accrue)
  add_e2e_test(test_batch accrue)
  add_e2e_test(test_cli accrue)
  add_e2e_test(test_dialogue accrue)
  add_e2e_test(test_fake_terminal accrue)
  add_e2e_test(test_glyphs glyph_screen)
  add_e2e_test(test_message_charset accrue)
  add_e2e_test(test_install accrue ${CMAKE_BINARY_DIR})
  add_e2e_test(test_opening accrue)
  add_e2e_test(test_package accrue ${CMAKE_BINARY_DIR})
  add_e2e_test(test_progress accrue)
  add_e2e_test(test_screenshot screen_dump)
  add_e2e_test(test_signals accrue)
  add_e2e_test(test_terminals accrue)
  add_e2e_test(test_timing accrue $<TARGET_FILE:slow_write>)
  add_e2e_test(test_ways_out accrue)
  # The width check in xterm, under a virtual X display (skipped without them).
  add_e2e_test(test_xterm accrue)
  # The opening's timing is measured alone, with the machine otherwise idle.
  set_tests_properties(e2e_test_timing PROPERTIES RUN_SERIAL TRUE)
  # Both install from a build tree, which records each install in it.
  set_tests_properties(e2e_test_install e2e_test_package PROPERTIES RESOURCE_LOCK install_manifest)
  # The set-up's scripts: what install-deps tells a user without root, and
  # what the make targets' steps show.
  add_test(NAME install_deps COMMAND python3 ${CMAKE_SOURCE_DIR}/tests/test_install_deps.py)
  add_test(NAME set_up_output COMMAND python3 ${CMAKE_SOURCE_DIR}/tests/test_set_up_output.py)
  # make mutate's tool, on a file and a project of its own (skipped without
  # clang's Python bindings, which its layer installs).
  add_test(NAME mutate_tool COMMAND /usr/bin/python3 ${CMAKE_SOURCE_DIR}/scripts/mutation/mutate_test.py)
  set_tests_properties(mutate_tool PROPERTIES SKIP_RETURN_CODE 77)

  # The program on the real Linux console: a machine of its own booted under
  # qemu, its initramfs made in the build tree (make test-linux-console, in
  # a tree of its own). It boots and steps within its own time limits.
  add_test(NAME linux_console
           COMMAND python3 ${CMAKE_SOURCE_DIR}/tests/linux_console/test_linux_console.py
                   $<TARGET_FILE:console_cells> ${CMAKE_BINARY_DIR}/linux-console
                   $<TARGET_FILE:screen_dump>)
  set_tests_properties(linux_console PROPERTIES LABELS console)
endif()
