# Compiler warnings for every target of the project; errors when VORLEND_WERROR is on (CI).
if(MSVC)
  # The C run-time's "use the _s variant" deprecations: the code bounds its own copies.
  add_compile_definitions(_CRT_SECURE_NO_WARNINGS)
  add_compile_options(/W4)
  if(VORLEND_WERROR)
    add_compile_options(/WX)
  endif()
else()
  add_compile_options(-Wall -Wextra -Wshadow -Wnon-virtual-dtor -Wcast-align -Wunused -Wpointer-arith)
  if(VORLEND_WERROR)
    add_compile_options(-Werror)
  endif()
endif()
