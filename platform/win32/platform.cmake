# Included by platform/CMakeLists.txt for the Windows build: the system libraries the Windows
# implementation calls (advapi32: services, security, registry; user32: windows, message boxes,
# hooks; ws2_32: sockets; wtsapi32: the customer's session) and the ANSI build of the Windows headers.
target_link_libraries(vorlend_platform_win32 PUBLIC advapi32 user32 ws2_32 wtsapi32)
target_compile_definitions(vorlend_platform_win32 PRIVATE WIN32_LEAN_AND_MEAN NOMINMAX)
if(MSVC)
  # The run-time and socket calls the agent names (getenv, inet_addr) are used on purpose.
  target_compile_definitions(vorlend_platform_win32 PRIVATE _CRT_SECURE_NO_WARNINGS _WINSOCK_DEPRECATED_NO_WARNINGS)
endif()
