# Included by platform/CMakeLists.txt for the Linux build: the notice line's conversion from code
# page 1252 to UTF-8 (text/).
target_link_libraries(vorlend_platform_posix PRIVATE vorlend_text)
