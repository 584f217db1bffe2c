# Cross build for 32-bit Windows with Debian's mingw-w64 (posix threads); programs run under
# 32-bit Wine where the kernel runs 32-bit programs.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86)
set(TRANSIT_MINGW_TRIPLE i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-common.cmake)
# Floating point on SSE2 in double precision, as on x64: on the x87 unit a date-time kept in an
# 80-bit register differs from the same value stored as a double, so a time written to a data
# text and read back, or a cached minute, would not compare equal.
string(APPEND CMAKE_C_FLAGS_INIT " -msse2 -mfpmath=sse")
string(APPEND CMAKE_CXX_FLAGS_INIT " -msse2 -mfpmath=sse")
