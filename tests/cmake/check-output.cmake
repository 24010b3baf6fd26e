# SPDX-License-Identifier: MIT
# Runs PROGRAM (under EMULATOR, '|'-separated, when cross-built) and compares
# its standard output with the file EXPECTED, byte for byte.  DOCUMENT
# names where the expected output is shown, for the message (EXPECTED
# itself unless told).
include(${CMAKE_CURRENT_LIST_DIR}/require-vars.cmake)
require_vars(check-output PROGRAM EXPECTED)
if(NOT DOCUMENT)
  set(DOCUMENT ${EXPECTED})
endif()
string(REPLACE "|" ";" emulator "${EMULATOR}")
execute_process(COMMAND ${emulator} ${PROGRAM} OUTPUT_VARIABLE out RESULT_VARIABLE rc)
file(READ ${EXPECTED} expected)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} exited with ${rc}")
endif()
if(NOT out STREQUAL expected)
  message(FATAL_ERROR "${PROGRAM} printed\n${out}\nwhere ${DOCUMENT} shows\n${expected}")
endif()
message(STATUS "output as ${DOCUMENT} shows:\n${out}")
