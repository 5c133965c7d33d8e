# Warnings, sanitizers and the rules of module code.

# Warnings turn into errors only where we develop (the presets, CI): a packager's plain build
# on a compiler we have not seen must not fail on a warning that compiler adds.
option(ZELOG_WERROR "Treat compiler warnings as errors" OFF)
if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  add_compile_options(-Wall -Wextra)
  # clang checks that fields marked GUARDED_BY are used only with their lock held
  # (framework/services/thread_annotations.h); CI's clang build (scripts/fuzz.sh) makes it an error.
  if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    add_compile_options(-Wthread-safety)
  endif()
  if(ZELOG_WERROR)
    add_compile_options(-Werror)
  endif()
endif()

if(ZELOG_SANITIZE)
  add_compile_options(-fsanitize=${ZELOG_SANITIZE} -fno-omit-frame-pointer -fno-sanitize-recover=all)
  add_link_options(-fsanitize=${ZELOG_SANITIZE})
endif()

# The module throws nothing and asks nothing of the run time about types: no exceptions, no RTTI.
function(zelog_module_code target)
  target_compile_options(${target} PRIVATE -fno-exceptions -fno-rtti)
endfunction()
