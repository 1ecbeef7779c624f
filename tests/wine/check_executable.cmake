# Checks a built installer: it imports nothing but DLLs that Windows always takes from System32
# (its known DLLs, so none can be planted beside the installer), and it carries its manifest
# asking to run as administrator.
#   cmake -DOBJDUMP=... -DEXECUTABLE=... -P check_executable.cmake
cmake_minimum_required(VERSION 3.25)
set(system_dlls ADVAPI32.DLL COMDLG32.DLL GDI32.DLL KERNEL32.DLL MSVCRT.DLL
    OLE32.DLL OLEAUT32.DLL SHELL32.DLL SHLWAPI.DLL USER32.DLL)

execute_process(COMMAND ${OBJDUMP} -p ${EXECUTABLE} OUTPUT_VARIABLE headers RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "${OBJDUMP} -p ${EXECUTABLE} failed")
endif()

string(REGEX MATCHALL "DLL Name: [^\r\n]+" imports "${headers}")
if(NOT imports)
  message(FATAL_ERROR "${EXECUTABLE}: no import table found")
endif()
set(foreign "")
foreach(line IN LISTS imports)
  string(REPLACE "DLL Name: " "" dll "${line}")
  string(STRIP "${dll}" dll)
  message(STATUS "imports ${dll}")
  string(TOUPPER "${dll}" upper)
  if(NOT upper IN_LIST system_dlls)
    list(APPEND foreign ${dll})
  endif()
endforeach()
if(foreign)
  message(FATAL_ERROR "${EXECUTABLE} imports DLLs that are not system DLLs: ${foreign}")
endif()
# A delay-loaded DLL would be found by the ordinary search when first used.
if(NOT headers MATCHES "Entry d 0+ 0+ Delay Import Directory")
  message(FATAL_ERROR "${EXECUTABLE} has delay-loaded imports")
endif()

file(STRINGS ${EXECUTABLE} manifest REGEX "requestedExecutionLevel level=\"requireAdministrator\"")
if(NOT manifest)
  message(FATAL_ERROR "${EXECUTABLE} has no manifest asking for administrator rights")
endif()
