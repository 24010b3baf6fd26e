# SPDX-License-Identifier: MIT
# The library needs libc and nothing else: no C++ runtime, no libgcc_s.  Its
# undefined symbols are the allocator, memcpy and what the toolchain itself
# adds for loading and unloading.
#
# Exact forms, for builds that know their toolchain (tests/checks/android/check.sh):
# NEEDED, the exact NEEDED list; ALLOWED_UNDEFINED, the undefined symbols
# allowed, in place of the list below; REQUIRED_UNDEFINED, those that must
# all be there; SONAME, the exact SONAME.
include(${CMAKE_CURRENT_LIST_DIR}/require-vars.cmake)
require_vars(check-dependencies NM READELF LIBRARY)

execute_process(COMMAND ${READELF} -d ${LIBRARY} OUTPUT_VARIABLE dyn RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${READELF} failed on ${LIBRARY}")
endif()
string(REGEX MATCHALL "\\(NEEDED\\)[^\n]*\\[[^]]+\\]" needed_lines "${dyn}")
set(failed FALSE)
set(needed_libs "")
foreach(line IN LISTS needed_lines)
  string(REGEX REPLACE ".*\\[([^]]+)\\]" "\\1" lib "${line}")
  message(STATUS "NEEDED ${lib}")
  list(APPEND needed_libs "${lib}")
  if(NOT DEFINED NEEDED AND NOT lib MATCHES "^(libc\\.so(\\.[0-9]+)?|ld-linux[-a-z0-9_.]*\\.so(\\.[0-9]+)?|libdl\\.so)$")
    message(SEND_ERROR "unexpected dependency: ${lib}")
    set(failed TRUE)
  endif()
endforeach()
# No entry at all is fine too: with --as-needed a library that calls nothing
# from libc records no dependency on it.
if(DEFINED NEEDED AND NOT needed_libs STREQUAL NEEDED)
  message(SEND_ERROR "NEEDED is '${needed_libs}', expected '${NEEDED}'")
  set(failed TRUE)
endif()
if(DEFINED SONAME)
  string(REGEX MATCH "\\(SONAME\\)[^\n]*\\[([^]]+)\\]" soname_line "${dyn}")
  message(STATUS "SONAME ${CMAKE_MATCH_1}")
  if(NOT CMAKE_MATCH_1 STREQUAL SONAME)
    message(SEND_ERROR "SONAME is '${CMAKE_MATCH_1}', expected '${SONAME}'")
    set(failed TRUE)
  endif()
endif()

set(allowed
  calloc malloc realloc free memcpy
  # toolchain bookkeeping
  __cxa_finalize __gmon_start__ _ITM_registerTMCloneTable _ITM_deregisterTMCloneTable
  __stack_chk_fail __stack_chk_guard __libc_start_main)
if(DEFINED ALLOWED_UNDEFINED)
  set(allowed ${ALLOWED_UNDEFINED})
endif()
execute_process(COMMAND ${NM} -D --undefined-only ${LIBRARY} OUTPUT_VARIABLE undef)
string(REPLACE "\n" ";" undef_lines "${undef}")
set(missing ${REQUIRED_UNDEFINED})
foreach(line IN LISTS undef_lines)
  if(line MATCHES "([A-Za-z]) ([^ @]+)")
    set(sym "${CMAKE_MATCH_2}")
    message(STATUS "undefined ${sym}")
    list(REMOVE_ITEM missing "${sym}")
    list(FIND allowed "${sym}" idx)
    if(idx EQUAL -1)
      message(SEND_ERROR "unexpected undefined symbol: ${sym}")
      set(failed TRUE)
    endif()
  endif()
endforeach()
if(missing)
  message(SEND_ERROR "expected undefined, not found: ${missing}")
  set(failed TRUE)
endif()
if(failed)
  message(FATAL_ERROR "the library depends on more than libc's allocator and memcpy")
endif()
