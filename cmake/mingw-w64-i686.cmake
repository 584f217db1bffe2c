# Cross build for 32-bit Windows with Debian's mingw-w64 (posix threads). These machines cannot
# run 32-bit Windows programs, so the build is checked, not run.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86)
set(TRANSIT_MINGW_TRIPLE i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-common.cmake)
