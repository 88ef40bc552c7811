# The unit tests that every build runs, the Windows one included: all but
# those held against MPFR and the software arithmetic's against the x87;
# and the libraries they are linked with, the headless back end among them.
set(portable_unit_tests
  calculator/accrual_test.cpp
  calculator/batch_test.cpp
  calculator/command_line_test.cpp
  calculator/dialogue_test.cpp
  calculator/opening_test.cpp
  calculator/program_test.cpp
  calculator/reading_test.cpp
  number/accrual_step_test.cpp
  number/wide_test.cpp
  effects/colours_test.cpp
  effects/painting_test.cpp
  effects/random_test.cpp
  credit/credit_box_test.cpp
  messages/language_test.cpp
  screen/console_test.cpp
  screen/keys_test.cpp
  screen/render_test.cpp
  screen/size_notice_test.cpp
  screen/utf8_test.cpp
  screen/windows/console_keys_test.cpp
  screen/windows/console_sequences_test.cpp)
if(NOT ACCRUE_WIDE_LONG_DOUBLE)
  list(REMOVE_ITEM portable_unit_tests calculator/accrual_test.cpp)
endif()
list(TRANSFORM portable_unit_tests PREPEND ${CMAKE_SOURCE_DIR}/)
set(unit_test_libraries accrue_headless accrue_command_line accrue_size_notice accrue_console_keys)
