# SPDX-License-Identifier: MIT
# Runs png_info over the files png_fixture wrote: the good file must list
# its chunks and header; every cut copy (one for each length short of the
# whole file), the bad CRC and the non-PNG must end with status 1 and a
# message, never a crash.
include(${CMAKE_CURRENT_LIST_DIR}/require-vars.cmake)
require_vars(check-png-info PNG_INFO DIR)
# The cross build's emulator command, its words joined by "|".
string(REPLACE "|" ";" emulator "${EMULATOR}")

execute_process(COMMAND ${emulator} ${PNG_INFO} ${DIR}/good.png
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
message(STATUS "good.png:\n${out}${err}")
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "png_info failed on good.png (${rc})")
endif()
foreach(expect "IHDR: 3 x 2, bit depth 8, colour type 2 \\(truecolour\\)" "  IHDR +13 bytes" "  tEXt +13 bytes"
               "  IDAT +31 bytes" "  IEND +0 bytes" "4 chunks, 113 bytes")
  if(NOT out MATCHES "${expect}")
    message(FATAL_ERROR "good.png: no line matching '${expect}'")
  endif()
endforeach()

file(GLOB bad_files ${DIR}/cut-*.png ${DIR}/bad-crc.png ${DIR}/not-png.txt)
list(LENGTH bad_files n_bad)
file(SIZE ${DIR}/good.png good_size)
math(EXPR n_expected "${good_size} + 2")
if(NOT n_bad EQUAL n_expected)
  message(FATAL_ERROR "${n_bad} damaged files in ${DIR}, expected ${n_expected}")
endif()
foreach(f IN LISTS bad_files)
  execute_process(COMMAND ${emulator} ${PNG_INFO} ${f}
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc STREQUAL "1" OR NOT err MATCHES "png_info: ")
    message(FATAL_ERROR "${f}: expected status 1 and a message, got '${rc}': ${err}")
  endif()
endforeach()
message(STATUS "${n_bad} damaged files refused with a message")
