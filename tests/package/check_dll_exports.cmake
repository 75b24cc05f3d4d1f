# SPDX-License-Identifier: MIT
# Fails unless the Windows DLL exports exactly the four functions, by their
# plain names, and imports nothing but system DLLs (no C++ runtime, libgcc or
# winpthread DLL of the compiler's: those are linked in).
#   cmake -DLIBRARY=QorXmlObj.dll -DOBJDUMP=objdump -P check_dll_exports.cmake
execute_process(COMMAND ${OBJDUMP} -p ${LIBRARY}
                OUTPUT_VARIABLE dump RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${OBJDUMP} -p failed on ${LIBRARY}")
endif()
string(REPLACE "\n" ";" lines "${dump}")

# The export name table: "[Ordinal/Name Pointer] Table" (older binutils:
# "[Name Pointer/Ordinal] Name") followed by "[   n] +base[   o] Name" rows.
set(exports "")
set(imports "")
set(in_names FALSE)
foreach(line IN LISTS lines)
  if(line MATCHES "\\[Ordinal/Name Pointer\\] Table|\\[Name Pointer/Ordinal\\] Name")
    set(in_names TRUE)
  elseif(in_names AND line MATCHES "^[ \t]*\\[ *[0-9]+\\] (\\+base\\[ *[0-9]+\\] [0-9a-fA-F]+ )?([A-Za-z_][A-Za-z0-9_@?$]*)[ \t]*$")
    list(APPEND exports ${CMAKE_MATCH_2})
  elseif(in_names AND line MATCHES "^[ \t]*$")
    set(in_names FALSE)
  endif()
  if(line MATCHES "^[ \t]*DLL Name: (.+)$")
    string(STRIP "${CMAKE_MATCH_1}" dll)
    list(APPEND imports ${dll})
  endif()
endforeach()

list(SORT exports)
set(expected CreateQorXmlObjInstance DestroyDataObjVector QorXmlAllocString QorXmlFreeString)
if(NOT exports STREQUAL expected)
  message(FATAL_ERROR "exports are '${exports}', expected exactly '${expected}'")
endif()

if(NOT imports)
  message(FATAL_ERROR "no imported DLL found in ${LIBRARY}: the dump was not understood")
endif()
foreach(dll IN LISTS imports)
  string(TOLOWER "${dll}" name)
  if(NOT name MATCHES "^(kernel32|msvcrt|ucrtbase|advapi32|user32|bcrypt|ntdll|api-ms-win-[a-z0-9-]+)\\.dll$")
    message(FATAL_ERROR "${LIBRARY} imports ${dll}, which is not a system DLL")
  endif()
endforeach()
message(STATUS "exports: ${exports}; imports: ${imports}")
