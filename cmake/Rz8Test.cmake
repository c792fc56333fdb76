# What a suite needs of the machine, as CTest labels; `ctest -L unit` runs one kind.
#   unit      nothing beyond its own process: no window, pseudo-terminal or other process
#   pty       plays a serial device or the clock on pseudo-terminals
#   window    shows widgets (on the offscreen platform)
#   child     starts other processes: itself again, the command-line tools, scripts
#   root      has cases that run only as root, skipped otherwise
#   umockdev  runs under umockdev-wrapper
#   package   installs the build tree
#   wine      runs the Windows programs under wine (tests/windows; shell scripts, not
#             made by rz8_add_test); needs ./run windows first, skipped otherwise
set(RZ8_TEST_LABELS unit pty window child root umockdev package)

# rz8_add_test(NAME name SOURCES files... LIBS libs... LABELS labels... [TIMEOUT s]
#              [WRAPPER program])
# A Qt Test executable registered with CTest, run offscreen (through WRAPPER if given), with
# the helpers of tests/support.
function(rz8_add_test)
  cmake_parse_arguments(T "" "NAME;TIMEOUT;WRAPPER" "SOURCES;LIBS;LABELS" ${ARGN})
  if(NOT T_LABELS)
    message(FATAL_ERROR "rz8_add_test(${T_NAME}): no LABELS; one or more of ${RZ8_TEST_LABELS}")
  endif()
  foreach(label IN LISTS T_LABELS)
    if(NOT label IN_LIST RZ8_TEST_LABELS)
      message(FATAL_ERROR "rz8_add_test(${T_NAME}): unknown label ${label}")
    endif()
  endforeach()
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE Qt6::Test rz8_test_support ${T_LIBS})
  add_test(NAME ${T_NAME} COMMAND ${T_WRAPPER} $<TARGET_FILE:${T_NAME}>)
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 120)
  endif()
  set_tests_properties(${T_NAME} PROPERTIES
    TIMEOUT ${T_TIMEOUT}
    LABELS "${T_LABELS}"
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;UBSAN_OPTIONS=print_stacktrace=1")
endfunction()
