# Shared part of the mingw-w64 toolchain files; TRANSIT_MINGW_TRIPLE names the target.
set(CMAKE_C_COMPILER ${TRANSIT_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TRANSIT_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${TRANSIT_MINGW_TRIPLE}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${TRANSIT_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# The objdump that reads this target's DLLs and programs.
set(TRANSIT_OBJDUMP ${TRANSIT_MINGW_TRIPLE}-objdump)
# Programs and DLLs carry the C and C++ runtimes and winpthreads inside, so nothing but system
# DLLs need be beside them. C99 printf formats, so the format warnings hold; <windows.h> without
# its min and max macros and its rarely used parts.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")
set(CMAKE_C_FLAGS_INIT "-D__USE_MINGW_ANSI_STDIO=1 -DNOMINMAX -DWIN32_LEAN_AND_MEAN")
set(CMAKE_CXX_FLAGS_INIT "-D__USE_MINGW_ANSI_STDIO=1 -DNOMINMAX -DWIN32_LEAN_AND_MEAN")
