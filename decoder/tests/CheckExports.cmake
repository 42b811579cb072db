# Compares the dynamic symbols a library defines with a list of names.
#   cmake -DNM=<nm> -DLIBRARY=<lib.so> -DEXPECTED=<list> -P CheckExports.cmake
# The list holds one mangled name per line; '#' starts a comment line.
execute_process(COMMAND ${NM} -D --defined-only ${LIBRARY}
  OUTPUT_VARIABLE listing RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${NM} failed on ${LIBRARY}: ${err}")
endif()

set(actual "")
string(REPLACE "\n" ";" lines "${listing}")
foreach(line IN LISTS lines)
  # "<address> <type> <name>"; absolute linker symbols (type A) are not ours.
  if(line MATCHES "^[0-9a-fA-F]* *([A-Za-z]) ([^ ]+)$" AND NOT CMAKE_MATCH_1 STREQUAL "A")
    list(APPEND actual "${CMAKE_MATCH_2}")
  endif()
endforeach()
list(REMOVE_DUPLICATES actual)

file(STRINGS ${EXPECTED} wanted REGEX "^[^#]")

set(missing ${wanted})
if(actual)
  list(REMOVE_ITEM missing ${actual})
endif()
set(extra ${actual})
if(wanted)
  list(REMOVE_ITEM extra ${wanted})
endif()
if(missing OR extra)
  message(FATAL_ERROR "exports of ${LIBRARY} differ from ${EXPECTED}\n"
    "  missing: ${missing}\n  not in the list: ${extra}")
endif()
list(LENGTH actual count)
message(STATUS "${LIBRARY}: the ${count} listed symbols and no others")
