# SPDX-License-Identifier: MIT
# Compares the functions exported by the shared library with the functions
# declared in the public header (cmake/TazelExports.cmake reads them, as it
# does to write the version script): a declaration without a definition or
# an exported helper fails here, on every platform the suite builds for.
# Whether the declarations themselves changed is the ABI baseline's
# question (tests/checks/abi/check.sh), which records their types as well.
include(${CMAKE_CURRENT_LIST_DIR}/require-vars.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/TazelExports.cmake)
require_vars(check-exports NM LIBRARY HEADER)

execute_process(COMMAND ${NM} -D --defined-only ${LIBRARY}
  OUTPUT_VARIABLE nm_out RESULT_VARIABLE nm_rc)
if(NOT nm_rc EQUAL 0)
  message(FATAL_ERROR "${NM} failed on ${LIBRARY}")
endif()
set(exported "")
string(REPLACE "\n" ";" nm_lines "${nm_out}")
foreach(line IN LISTS nm_lines)
  if(line MATCHES "^[0-9a-fA-F]* *([A-Za-z]) ([^ @]+)")
    # Absolute symbols (type A) are version-node markers, not code.
    if(NOT CMAKE_MATCH_1 STREQUAL "A")
      list(APPEND exported "${CMAKE_MATCH_2}")
    endif()
  endif()
endforeach()

tazel_exported_names(${HEADER} declared)
list(LENGTH declared n_declared)
message(STATUS "declared ${n_declared} names")

set(failed FALSE)
foreach(set_name exported declared)
  list(SORT ${set_name})
  list(REMOVE_DUPLICATES ${set_name})
endforeach()
foreach(pair "exported;declared" "declared;exported")
  list(GET pair 0 a)
  list(GET pair 1 b)
  set(only_a ${${a}})
  list(REMOVE_ITEM only_a ${${b}})
  if(only_a)
    message(SEND_ERROR "${a} but not ${b}: ${only_a}")
    set(failed TRUE)
  endif()
endforeach()
if(failed)
  message(FATAL_ERROR "the exported and declared names differ")
endif()
list(LENGTH exported n_exported)
message(STATUS "${n_exported} functions exported = declared: ${exported}")
