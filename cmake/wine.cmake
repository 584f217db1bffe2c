# Runs the 64-bit Windows test programs under wine64, in a prefix of this build folder. The
# prefix is booted by the build (target wine_prefix); ctest's first Windows program starts one
# persistent wineserver, which the last test (wine_server_stop) stops.
if(NOT CMAKE_SIZEOF_VOID_P EQUAL 8)
  return()
endif()
find_program(TRANSIT_WINE64 wine64 PATHS /usr/lib/wine /usr/lib64/wine NO_DEFAULT_PATH)
find_program(TRANSIT_WINE64 wine64)
find_program(TRANSIT_WINESERVER NAMES wineserver64 wineserver PATHS /usr/lib/wine /usr/lib64/wine
             NO_DEFAULT_PATH)
find_program(TRANSIT_WINESERVER NAMES wineserver64 wineserver)
if(NOT TRANSIT_WINE64 OR NOT TRANSIT_WINESERVER)
  message(WARNING "wine64 not found: the Windows tests are built but cannot run here")
  return()
endif()
set(TRANSIT_WINEPREFIX ${PROJECT_BINARY_DIR}/wineprefix)
configure_file(${CMAKE_CURRENT_LIST_DIR}/wine-run.sh.in ${PROJECT_BINARY_DIR}/wine-run.sh @ONLY
               FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                                WORLD_READ WORLD_EXECUTE)
set(CMAKE_CROSSCOMPILING_EMULATOR ${PROJECT_BINARY_DIR}/wine-run.sh)

add_custom_command(OUTPUT ${TRANSIT_WINEPREFIX}/system.reg
  COMMAND ${PROJECT_BINARY_DIR}/wine-run.sh wineboot --init
  COMMAND ${PROJECT_BINARY_DIR}/wine-run.sh --stop
  COMMENT "Booting the wine prefix")
add_custom_command(OUTPUT ${TRANSIT_WINEPREFIX}/setup.stamp
  COMMAND ${PROJECT_BINARY_DIR}/wine-run.sh --setup-prefix
  COMMAND ${PROJECT_BINARY_DIR}/wine-run.sh --stop
  COMMAND ${CMAKE_COMMAND} -E touch ${TRANSIT_WINEPREFIX}/setup.stamp
  DEPENDS ${TRANSIT_WINEPREFIX}/system.reg ${CMAKE_CURRENT_LIST_DIR}/wine-run.sh.in
  COMMENT "Setting up the wine prefix: Wine's fonts, windows without a window manager")
add_custom_target(wine_prefix ALL
  DEPENDS ${TRANSIT_WINEPREFIX}/system.reg ${TRANSIT_WINEPREFIX}/setup.stamp)

add_test(NAME wine_server_stop COMMAND ${PROJECT_BINARY_DIR}/wine-run.sh --stop)
set_tests_properties(wine_server_stop PROPERTIES FIXTURES_CLEANUP wine)
# Every Windows test requires the fixture, so the server stops after the last of them.
set(TRANSIT_TEST_FIXTURE FIXTURES_REQUIRED wine)

# The tests of windows on screen (label wine-x11) run on an Xvfb display of their own, which the
# fixture xvfb starts before the first of them and stops after the last.
find_program(TRANSIT_XVFB Xvfb)
if(NOT TRANSIT_XVFB)
  message(WARNING "Xvfb not found: the Windows tests of windows on screen are left out")
  return()
endif()
configure_file(${CMAKE_CURRENT_LIST_DIR}/wine-x11-run.sh.in ${PROJECT_BINARY_DIR}/wine-x11-run.sh
               @ONLY FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
                                      GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(TRANSIT_WINE_X11_RUN ${PROJECT_BINARY_DIR}/wine-x11-run.sh)
add_test(NAME xvfb_start COMMAND ${TRANSIT_WINE_X11_RUN} --start-display)
add_test(NAME xvfb_stop COMMAND ${TRANSIT_WINE_X11_RUN} --stop-display)
set_tests_properties(xvfb_start PROPERTIES FIXTURES_SETUP xvfb LABELS wine-x11)
set_tests_properties(xvfb_stop PROPERTIES FIXTURES_CLEANUP xvfb LABELS wine-x11)

# transit_add_wine_x11_test(<name> COMMAND <program> [args...]): one test run on that display,
# with the screenshots' folder in TRANSIT_ARTIFACTS.
function(transit_add_wine_x11_test name)
  cmake_parse_arguments(ARG "" "" "COMMAND" ${ARGN})
  add_test(NAME ${name} COMMAND ${ARG_COMMAND})
  set_tests_properties(${name} PROPERTIES
    LABELS wine-x11
    FIXTURES_REQUIRED "wine;xvfb"
    # One test at a time on the shared display: keys typed from outside go to the focused window.
    RESOURCE_LOCK wine_x11_display
    TIMEOUT 120
    ENVIRONMENT "TRANSIT_ARTIFACTS=${PROJECT_BINARY_DIR}/artifacts;TRANSIT_WINE_X11_RUN=${TRANSIT_WINE_X11_RUN}")
endfunction()
