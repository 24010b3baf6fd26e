# Compares three sets of names that must be equal: the functions exported by
# the shared library, the functions declared in the public header, and the
# reviewed list in exported_symbols.txt.  A declaration without a definition,
# an exported helper or an unreviewed addition all fail here.
include(${CMAKE_CURRENT_LIST_DIR}/require_vars.cmake)
require_vars(check_exports NM LIBRARY HEADER EXPECTED)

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

# A declaration is a line that starts with the export macro.
file(STRINGS ${HEADER} decls REGEX "^TAZEL_API ")
set(declared "")
foreach(d IN LISTS decls)
  if(d MATCHES "[ *]([a-z_0-9]+)[ ]*\\(")
    list(APPEND declared "${CMAKE_MATCH_1}")
  endif()
endforeach()

file(STRINGS ${EXPECTED} listed REGEX "^[a-z_0-9]+$")

set(failed FALSE)
foreach(set_name exported declared listed)
  list(SORT ${set_name})
  list(REMOVE_DUPLICATES ${set_name})
endforeach()
list(LENGTH listed n_listed)
message(STATUS "listed ${n_listed} names")
foreach(pair "exported;declared" "declared;listed" "listed;exported")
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
  message(FATAL_ERROR "the exported, declared and listed names differ")
endif()
list(LENGTH exported n_exported)
message(STATUS "${n_exported} functions exported = declared = listed: ${exported}")
