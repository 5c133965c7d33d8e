# Checks the shipped DLL as the Windows loader and COM see it: a 32-bit PE image, exactly the
# four exports under their plain names, and nothing to import beyond the system's own DLLs.
#   cmake -DOBJDUMP=<objdump> -DDLL=<zelog.dll> -P dll_exports_check.cmake
cmake_minimum_required(VERSION 3.25)

execute_process(COMMAND ${OBJDUMP} -p ${DLL} OUTPUT_VARIABLE dump RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${OBJDUMP} cannot read ${DLL}")
endif()

if(NOT dump MATCHES "file format pei-i386")
  message(FATAL_ERROR "${DLL} is not a 32-bit PE image")
endif()

# The name table lists "[   0] Name" rows after its heading.
string(REGEX MATCH "\\[Ordinal/Name Pointer\\] Table\n(([\t ]+\\[ *[0-9]+\\] [^\n]+\n)+)" table "${dump}")
string(REGEX MATCHALL "[A-Za-z_][A-Za-z0-9_@]*\n" rows "${CMAKE_MATCH_1}")
list(TRANSFORM rows STRIP)
list(SORT rows)
set(expected DllGetClassObject DllMain DllRegisterServer DllUnregisterServer)
if(NOT rows STREQUAL expected)
  message(FATAL_ERROR "${DLL} exports '${rows}', not '${expected}'")
endif()

string(REGEX MATCHALL "DLL Name: [^\n]+" imports "${dump}")
list(TRANSFORM imports REPLACE "^DLL Name: " "")
list(TRANSFORM imports TOLOWER)
set(system advapi32.dll kernel32.dll msvcrt.dll ole32.dll oleaut32.dll user32.dll)
foreach(import IN LISTS imports)
  if(NOT import IN_LIST system)
    message(FATAL_ERROR "${DLL} needs ${import}, which Windows does not bring: link it statically")
  endif()
endforeach()
message(STATUS "${DLL}: PE32, exports ${rows}, imports ${imports}")
