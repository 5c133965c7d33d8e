# Warnings, sanitizers and the rules of module code.

if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  add_compile_options(-Wall -Wextra -Werror)
endif()

if(ZELOG_SANITIZE)
  add_compile_options(-fsanitize=${ZELOG_SANITIZE} -fno-omit-frame-pointer -fno-sanitize-recover=all)
  add_link_options(-fsanitize=${ZELOG_SANITIZE})
endif()

# The module throws nothing and asks nothing of the run time about types: no exceptions, no RTTI.
function(zelog_module_code target)
  target_compile_options(${target} PRIVATE -fno-exceptions -fno-rtti)
endfunction()
