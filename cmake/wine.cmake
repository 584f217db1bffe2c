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
add_custom_target(wine_prefix ALL DEPENDS ${TRANSIT_WINEPREFIX}/system.reg)

add_test(NAME wine_server_stop COMMAND ${PROJECT_BINARY_DIR}/wine-run.sh --stop)
set_tests_properties(wine_server_stop PROPERTIES FIXTURES_CLEANUP wine)
# Every Windows test requires the fixture, so the server stops after the last of them.
set(TRANSIT_TEST_FIXTURE FIXTURES_REQUIRED wine)
