# The kit for host authors: `cmake --build --preset windows-x86 --target package` (or x64) makes
# build/<preset>/transit-<version>-<arch>.zip with transit.dll, the host header, the print
# template and a short text on the exports, imports, log and loading.
if(CMAKE_SIZEOF_VOID_P EQUAL 8)
  set(TRANSIT_KIT_ARCH 64-bit)
  set(TRANSIT_KIT_MACHINE x64)
else()
  set(TRANSIT_KIT_ARCH 32-bit)
  set(TRANSIT_KIT_MACHINE x86)
endif()
configure_file(${CMAKE_CURRENT_LIST_DIR}/host-kit.txt.in ${PROJECT_BINARY_DIR}/README.txt @ONLY)
install(FILES $<TARGET_FILE:transit> ${PROJECT_SOURCE_DIR}/include/transit_host.h
              ${PROJECT_SOURCE_DIR}/data/Transit.fmt ${PROJECT_BINARY_DIR}/README.txt
        DESTINATION . COMPONENT host_kit EXCLUDE_FROM_ALL)

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME transit)
set(CPACK_PACKAGE_FILE_NAME transit-${PROJECT_VERSION}-${TRANSIT_KIT_MACHINE})
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR})
# Only the kit: the CMake package files and the import library stay out of it.
set(CPACK_COMPONENTS_ALL host_kit)
set(CPACK_ARCHIVE_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
set(CPACK_VERBATIM_VARIABLES ON)
include(CPack)
