# The tests that need a PostgreSQL server (label pg). Each runs beside a throw-away server of its
# own, which pg-run.sh starts before the program and stops after it; the program finds it by
# TRANSIT_TEST_PG.
include_guard(GLOBAL)

# transit_add_pg_test(<name> [TIMEOUT <seconds>] COMMAND <program> [args...])
function(transit_add_pg_test name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "TIMEOUT" "COMMAND")
  add_test(NAME ${name} COMMAND ${PROJECT_SOURCE_DIR}/cmake/pg-run.sh -- ${arg_COMMAND})
  set_tests_properties(${name} PROPERTIES LABELS pg)
  if(arg_TIMEOUT)
    set_tests_properties(${name} PROPERTIES TIMEOUT ${arg_TIMEOUT})
  endif()
endfunction()
