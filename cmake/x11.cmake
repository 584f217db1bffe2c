# The tests that need an X server (label x11). Each runs on an Xvfb server of its own, which
# x11-run.sh starts on a free display before the program and stops after it.
include_guard(GLOBAL)
find_program(TRANSIT_XVFB Xvfb REQUIRED)

# transit_add_x11_test(<name> [TIMEOUT <seconds>] COMMAND <program> [args...])
function(transit_add_x11_test name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "TIMEOUT" "COMMAND")
  add_test(NAME ${name}
           COMMAND ${PROJECT_SOURCE_DIR}/cmake/x11-run.sh --xvfb ${TRANSIT_XVFB} -- ${arg_COMMAND})
  # An empty QT_QPA_PLATFORM lets Qt take the display rather than the offscreen platform.
  set_tests_properties(${name} PROPERTIES LABELS x11 ENVIRONMENT "QT_QPA_PLATFORM=")
  if(arg_TIMEOUT)
    set_tests_properties(${name} PROPERTIES TIMEOUT ${arg_TIMEOUT})
  endif()
endfunction()
