# Runs the Windows test programs under Wine, in a prefix of this build folder: 64-bit programs
# with wine64, 32-bit ones with Wine's 32-bit loader (package wine32:i386) in the same kind of
# 64-bit prefix. The prefix is booted by the build (target wine_prefix); ctest's first Windows
# program starts one persistent wineserver, which the last test (wine_server_stop) stops.
#
# Where the programs cannot run (no Wine, or a kernel that runs no 32-bit programs), no emulator
# is set, the test programs are built but not registered, and the one test windows_<arch>_tests
# reports them skipped with the reason. wine-status in the build folder holds the same line.
if(CMAKE_SIZEOF_VOID_P EQUAL 8)
  set(TRANSIT_WINE_ARCH x64)
else()
  set(TRANSIT_WINE_ARCH x86)
endif()
find_program(TRANSIT_WINE64 wine64 PATHS /usr/lib/wine /usr/lib64/wine NO_DEFAULT_PATH)
find_program(TRANSIT_WINE64 wine64)
find_program(TRANSIT_WINESERVER NAMES wineserver64 wineserver PATHS /usr/lib/wine /usr/lib64/wine
             NO_DEFAULT_PATH)
find_program(TRANSIT_WINESERVER NAMES wineserver64 wineserver)
if(TRANSIT_WINE_ARCH STREQUAL x64)
  set(TRANSIT_WINE_LOADER ${TRANSIT_WINE64})
else()
  # Not /usr/bin/wine, Debian's wrapper, which picks a loader by itself.
  find_program(TRANSIT_WINE32 wine PATHS /usr/lib/wine /usr/lib/i386-linux-gnu/wine NO_DEFAULT_PATH)
  set(TRANSIT_WINE_LOADER ${TRANSIT_WINE32})
endif()

set(TRANSIT_WINE_SKIP "")
if(NOT TRANSIT_WINE64 OR NOT TRANSIT_WINESERVER)
  set(TRANSIT_WINE_SKIP "wine64 is not installed")
elseif(NOT TRANSIT_WINE_LOADER)
  set(TRANSIT_WINE_SKIP "32-bit Wine (wine32:i386) is not installed")
elseif(TRANSIT_WINE_ARCH STREQUAL x86)
  # The probe: the 32-bit loader is itself a small 32-bit program, and runs without a prefix.
  # A kernel built or booted without 32-bit emulation refuses it ("Exec format error"). Probed
  # once per build folder; clear TRANSIT_WINE32_PROBE to probe again.
  if(NOT DEFINED CACHE{TRANSIT_WINE32_PROBE})
    # Through bash, which names the kernel's refusal; a plain exec would hand the file to sh.
    execute_process(COMMAND bash -c "exec \"$0\" --version" ${TRANSIT_WINE_LOADER}
                    RESULT_VARIABLE status OUTPUT_QUIET ERROR_VARIABLE error)
    set(probe "")
    if(error MATCHES "Exec format error")
      set(probe "this kernel does not run 32-bit programs (${TRANSIT_WINE_LOADER}: Exec format error)")
    elseif(NOT status EQUAL 0)
      # Not the kernel: the tests run and show what is wrong with 32-bit Wine.
      message(WARNING "${TRANSIT_WINE_LOADER} --version failed: ${error}")
    endif()
    set(TRANSIT_WINE32_PROBE "${probe}" CACHE INTERNAL
        "Why 32-bit programs cannot run here; empty when they can")
  endif()
  set(TRANSIT_WINE_SKIP "${TRANSIT_WINE32_PROBE}")
endif()

if(TRANSIT_WINE_SKIP)
  set(line "windows-${TRANSIT_WINE_ARCH} tests skipped: ${TRANSIT_WINE_SKIP}")
  message(WARNING "${line}")
  file(WRITE ${PROJECT_BINARY_DIR}/wine-status "${line}\n")
  # Exit status 77 is reported as a skip, never as a pass.
  add_test(NAME windows_${TRANSIT_WINE_ARCH}_tests
           COMMAND sh -c "echo \"$1\"; exit 77" sh "${line}")
  set_tests_properties(windows_${TRANSIT_WINE_ARCH}_tests PROPERTIES SKIP_RETURN_CODE 77)
  return()
endif()
file(WRITE ${PROJECT_BINARY_DIR}/wine-status "windows-${TRANSIT_WINE_ARCH} tests run under Wine\n")

set(TRANSIT_WINEPREFIX ${PROJECT_BINARY_DIR}/wineprefix)
configure_file(${CMAKE_CURRENT_LIST_DIR}/wine-run.sh.in ${PROJECT_BINARY_DIR}/wine-run.sh @ONLY
               FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                                WORLD_READ WORLD_EXECUTE)
set(CMAKE_CROSSCOMPILING_EMULATOR ${PROJECT_BINARY_DIR}/wine-run.sh)

add_custom_command(OUTPUT ${TRANSIT_WINEPREFIX}/system.reg
  COMMAND ${PROJECT_BINARY_DIR}/wine-run.sh --boot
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
