# What the suites need on the Windows cross build, included before them.

# GoogleTest compiled from the sources Debian's googletest package installs; its own build names
# the targets GTest::gtest, GTest::gmock and so on, as find_package does on Linux.
set(ZELOG_GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest sources for the Windows build")
if(NOT EXISTS ${ZELOG_GOOGLETEST_SOURCE}/CMakeLists.txt)
  message(FATAL_ERROR "GoogleTest sources not found in ${ZELOG_GOOGLETEST_SOURCE}: install Debian's googletest package")
endif()
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
add_subdirectory(${ZELOG_GOOGLETEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
# GoogleTest's own code is not held to the tree's warning flags.
foreach(library gtest gtest_main gmock gmock_main)
  target_compile_options(${library} PRIVATE -Wno-error)
endforeach()

# The programs run under Wine: they are listed when CTest runs them, in CTest's Wine prefix, not
# at build time.
set(CMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE PRE_TEST)

# The shipped module as the tests name it to the loader: its Windows path. Wine shows the build
# machine's file system as drive Z:, and the loader reports and registers paths in that form.
set(zelog_module_file ${PROJECT_BINARY_DIR}/module/zelog.dll)
string(REPLACE "/" "\\\\" ZELOG_MODULE_WINDOWS_PATH "Z:${zelog_module_file}")

# Wine takes a process's ANSI code page from the locale it is started in. Every test runs in
# code page 1252, whatever the machine's locale; the tests whose cases hang on the code page
# run once more in 932, a double-byte one.
# (Two properties, since a list would not survive the discovery.)
set(ZELOG_TEST_PROPERTIES PROPERTIES ENVIRONMENT LC_ALL=en_US.UTF-8
    ENVIRONMENT_MODIFICATION ZELOG_EXPECTED_CODE_PAGE=set:1252)
function(zelog_run_again_in_code_page_932 suite filter)
  gtest_discover_tests(${suite} TEST_PREFIX "cp932:" TEST_FILTER ${filter} DISCOVERY_TIMEOUT 60
                       PROPERTIES ENVIRONMENT LC_ALL=ja_JP.UTF-8
                                  ENVIRONMENT_MODIFICATION ZELOG_EXPECTED_CODE_PAGE=set:932)
endfunction()
