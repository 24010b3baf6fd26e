# SPDX-License-Identifier: MIT
# Runs PROGRAM (under EMULATOR, '|'-separated, when cross-built) and compares
# its standard output with the file EXPECTED, byte for byte.
include(${CMAKE_CURRENT_LIST_DIR}/require_vars.cmake)
require_vars(check_output PROGRAM EXPECTED)
string(REPLACE "|" ";" emulator "${EMULATOR}")
execute_process(COMMAND ${emulator} ${PROGRAM} OUTPUT_VARIABLE out RESULT_VARIABLE rc)
file(READ ${EXPECTED} expected)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} exited with ${rc}")
endif()
if(NOT out STREQUAL expected)
  message(FATAL_ERROR "${PROGRAM} printed\n${out}\nwhere README.md shows\n${expected}")
endif()
message(STATUS "output as README.md shows:\n${out}")
