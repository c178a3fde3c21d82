# GoogleTest for a cross build: Debian installs GoogleTest built for Linux only, so the Windows
# test binaries build it from Debian's source package (googletest, in /usr/src/googletest).
# Provides the same targets as find_package(GTest): GTest::gtest, GTest::gtest_main, GTest::gmock.
set(VORLEND_GTEST_SOURCE_DIR /usr/src/googletest CACHE PATH "GoogleTest sources for cross builds")
if(NOT EXISTS ${VORLEND_GTEST_SOURCE_DIR}/CMakeLists.txt)
  message(FATAL_ERROR "GoogleTest sources not found in ${VORLEND_GTEST_SOURCE_DIR} (Debian package googletest)")
endif()

set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
set(gtest_force_shared_crt OFF CACHE BOOL "" FORCE)

# GoogleTest is not ours to keep warning-free: build it without the project's warning options.
get_directory_property(_vorlend_options COMPILE_OPTIONS)
set_directory_properties(PROPERTIES COMPILE_OPTIONS "")
add_subdirectory(${VORLEND_GTEST_SOURCE_DIR} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
set_directory_properties(PROPERTIES COMPILE_OPTIONS "${_vorlend_options}")
