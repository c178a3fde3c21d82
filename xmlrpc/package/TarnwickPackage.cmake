# Makes the Tarnwick library (target xmlrpc, included from xmlrpc/CMakeLists.txt) a package others
# build on: the generated tarnwick/Version.h, the install rules, the CMake package Tarnwick and
# tarnwick.pc. Expects PROJECT_VERSION (the library's), TARNWICK_HAS_TLS and XMLRPC_TLS_BACKEND to
# be set.
include(CMakePackageConfigHelpers)

# The text peers see in User-Agent and Server: "Tarnwick 0.8", the patch number only when not 0.
set(TARNWICK_VERSION_TEXT "Tarnwick ${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}")
if(PROJECT_VERSION_PATCH)
  string(APPEND TARNWICK_VERSION_TEXT ".${PROJECT_VERSION_PATCH}")
endif()
set(_tarnwick_generated ${CMAKE_CURRENT_BINARY_DIR}/include/tarnwick)
configure_file(${CMAKE_CURRENT_LIST_DIR}/TarnwickVersion.h.in ${_tarnwick_generated}/Version.h
  @ONLY)

set(_tarnwick_cmakedir ${CMAKE_INSTALL_LIBDIR}/cmake/Tarnwick)
install(TARGETS xmlrpc EXPORT TarnwickTargets COMPONENT tarnwick
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/include/tarnwick ${_tarnwick_generated}
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT tarnwick FILES_MATCHING PATTERN "*.h")
install(EXPORT TarnwickTargets NAMESPACE Tarnwick:: DESTINATION ${_tarnwick_cmakedir}
  COMPONENT tarnwick)

# Only the OpenSSL backend needs a package found on the user's side (a static library needs it to
# link); Schannel's libraries are the system's.
if(XMLRPC_TLS_BACKEND STREQUAL "openssl")
  set(TARNWICK_NEEDS_OPENSSL 1)
else()
  set(TARNWICK_NEEDS_OPENSSL 0)
endif()
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/TarnwickConfig.cmake.in
  ${CMAKE_CURRENT_BINARY_DIR}/TarnwickConfig.cmake INSTALL_DESTINATION ${_tarnwick_cmakedir})
# 0.x: a new minor version may break its users, so only the same minor version matches.
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/TarnwickConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMinorVersion)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/TarnwickConfig.cmake
  ${CMAKE_CURRENT_BINARY_DIR}/TarnwickConfigVersion.cmake
  DESTINATION ${_tarnwick_cmakedir} COMPONENT tarnwick)

# tarnwick.pc finds its prefix from where it lies, so the installed tree can be moved.
set(_tarnwick_pcdir ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
file(RELATIVE_PATH TARNWICK_PC_PREFIX_FROM_PCDIR /prefix/${_tarnwick_pcdir} /prefix)
string(REGEX REPLACE "/$" "" TARNWICK_PC_PREFIX_FROM_PCDIR "${TARNWICK_PC_PREFIX_FROM_PCDIR}")
set(TARNWICK_PC_REQUIRES_PRIVATE "")
set(TARNWICK_PC_LIBS_PRIVATE "-pthread")
if(TARNWICK_NEEDS_OPENSSL)
  set(TARNWICK_PC_REQUIRES_PRIVATE "openssl")
elseif(XMLRPC_TLS_BACKEND STREQUAL "schannel")
  string(APPEND TARNWICK_PC_LIBS_PRIVATE " -lsecur32 -lcrypt32")
endif()
if(WIN32)
  string(APPEND TARNWICK_PC_LIBS_PRIVATE " -lws2_32")
endif()
configure_file(${CMAKE_CURRENT_LIST_DIR}/tarnwick.pc.in ${CMAKE_CURRENT_BINARY_DIR}/tarnwick.pc
  @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/tarnwick.pc DESTINATION ${_tarnwick_pcdir}
  COMPONENT tarnwick)
