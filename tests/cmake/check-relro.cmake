# SPDX-License-Identifier: MIT
# Full RELRO: the library is bound at load time (BIND_NOW) and its relocated
# data, GOT included, is made read-only afterwards (a GNU_RELRO segment).
include(${CMAKE_CURRENT_LIST_DIR}/require-vars.cmake)
require_vars(check-relro READELF LIBRARY)

execute_process(COMMAND ${READELF} -d ${LIBRARY} OUTPUT_VARIABLE dyn RESULT_VARIABLE rc_d)
execute_process(COMMAND ${READELF} -lW ${LIBRARY} OUTPUT_VARIABLE segments RESULT_VARIABLE rc_l)
if(NOT rc_d EQUAL 0 OR NOT rc_l EQUAL 0)
  message(FATAL_ERROR "${READELF} failed on ${LIBRARY}")
endif()
string(REGEX MATCH "\\(FLAGS\\)[^\n]*BIND_NOW" bind_now "${dyn}")
string(REGEX MATCH "\\(FLAGS_1\\)[^\n]*NOW" flags_now "${dyn}")
string(REGEX MATCH "GNU_RELRO[^\n]*" relro "${segments}")
message(STATUS "${bind_now}")
message(STATUS "${flags_now}")
message(STATUS "${relro}")
if(NOT bind_now AND NOT flags_now)
  message(FATAL_ERROR "${LIBRARY} is not linked with -z now: no BIND_NOW flag")
endif()
if(NOT relro)
  message(FATAL_ERROR "${LIBRARY} has no GNU_RELRO segment")
endif()
