# SPDX-License-Identifier: MIT
# Fails unless the library's dynamic symbol table defines exactly the four
# exported functions (plus the linker's own version node, if any).
execute_process(COMMAND nm -D --defined-only ${LIBRARY}
                OUTPUT_VARIABLE symbols RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "nm failed on ${LIBRARY}")
endif()
string(REPLACE "\n" ";" lines "${symbols}")
set(found "")
foreach(line IN LISTS lines)
  if(line MATCHES "^[0-9a-fA-F]+ +[A-Za-z] +([^ ]+)$")
    set(symbol ${CMAKE_MATCH_1})
    if(symbol MATCHES "^(CreateQorXmlObjInstance|DestroyDataObjVector|QorXmlAllocString|QorXmlFreeString)$")
      list(APPEND found ${symbol})
    elseif(NOT symbol MATCHES "^(_init|_fini)$" AND NOT line MATCHES " A ")
      message(FATAL_ERROR "unexpected exported symbol: ${symbol}")
    endif()
  endif()
endforeach()
list(LENGTH found count)
if(NOT count EQUAL 4)
  message(FATAL_ERROR "expected the four exports, found: ${found}")
endif()
