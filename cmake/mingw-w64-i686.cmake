# Cross build for 32-bit Windows with Debian's MinGW-w64 (package g++-mingw-w64-i686).
#
# The posix thread flavour of the compiler: std::thread and std::mutex, which the framework and
# the tests use, exist only there. Everything is linked statically, so the DLL and the test
# programs need nothing beside the system DLLs, under Wine as on Windows.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(ZELOG_MINGW_TRIPLE i686-w64-mingw32)
set(CMAKE_C_COMPILER ${ZELOG_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${ZELOG_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${ZELOG_MINGW_TRIPLE}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${ZELOG_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# The build machine's pkg-config files describe Linux libraries; none of them serve this target.
set(ENV{PKG_CONFIG_LIBDIR} ${CMAKE_FIND_ROOT_PATH}/lib/pkgconfig)
set(ENV{PKG_CONFIG_PATH} "")

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# The test programs run under Wine from CTest.
find_program(ZELOG_WINE wine)
if(ZELOG_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${ZELOG_WINE})
endif()
