# SPDX-License-Identifier: MIT
# Runs PROGRAM and passes only if it stops with AddressSanitizer's report of
# a heap-use-after-free read whose innermost frame is tazel's code (the
# engine's headers or src/), reached from main (gcc names tazel_u32 between
# them; clang's report folds the export into the engine's inlined frames).
include(${CMAKE_CURRENT_LIST_DIR}/require-vars.cmake)
require_vars(check-asan-report PROGRAM)
execute_process(COMMAND ${PROGRAM} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
set(want
  "ERROR: AddressSanitizer: heap-use-after-free on address"
  "\nREAD of size [0-9]+ at "
  "\n +#0 0x[0-9a-f]+ in [^\n]*(include/tazel/|src/tazel\\.cpp)"
  "\n +#[0-9]+ 0x[0-9a-f]+ in main [^\n]*use_after_free\\.c")
foreach(pattern IN LISTS want)
  if(NOT err MATCHES "${pattern}")
    message(FATAL_ERROR "${PROGRAM} (exit ${rc}): no match for '${pattern}' in what it printed:\n${out}${err}")
  endif()
endforeach()
if(rc EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} exited with 0 after the report")
endif()
string(REGEX MATCH "ERROR: AddressSanitizer[^\n]*\n[^\n]*\n[^#]*#0[^\n]*\n" head "${err}")
message(STATUS "AddressSanitizer, as README.md shows:\n${head}")
