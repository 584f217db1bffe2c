# GoogleTest for a cross build, compiled with the target's compiler from the sources that
# Debian's googletest package installs; nothing is downloaded. Gives the GTest:: targets that
# find_package(GTest) gives a native build.
set(TRANSIT_GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest sources")
if(NOT EXISTS ${TRANSIT_GOOGLETEST_SOURCE}/CMakeLists.txt)
  message(FATAL_ERROR "No GoogleTest sources in ${TRANSIT_GOOGLETEST_SOURCE} (package googletest)")
endif()
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
set(gtest_force_shared_crt OFF CACHE BOOL "" FORCE)
# googletest is built with its own flags; the project's warning set stays on the project's code.
set(saved_visibility ${CMAKE_CXX_VISIBILITY_PRESET})
set(CMAKE_CXX_VISIBILITY_PRESET default)
add_subdirectory(${TRANSIT_GOOGLETEST_SOURCE} ${PROJECT_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
set(CMAKE_CXX_VISIBILITY_PRESET ${saved_visibility})
foreach(lib gtest gtest_main gmock gmock_main)
  if(NOT TARGET GTest::${lib})
    add_library(GTest::${lib} ALIAS ${lib})
  endif()
endforeach()
