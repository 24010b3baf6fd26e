# SPDX-License-Identifier: MIT
# Compiles SOURCE with -DREFUSE=CASE (syntax only) and passes when the
# compiler refuses it with a message matching EXPECT; CASE 0 must compile.
include(${CMAKE_CURRENT_LIST_DIR}/require-vars.cmake)
require_vars(check-compile-fails CXX SOURCE INCLUDE CASE)
separate_arguments(flags UNIX_COMMAND "${FLAGS}")
execute_process(
  COMMAND ${CXX} ${flags} -fsyntax-only -Wall -Werror=unused-result -I${INCLUDE} -DREFUSE=${CASE} ${SOURCE}
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(CASE EQUAL 0)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "the control case does not compile:\n${out}")
  endif()
elseif(rc EQUAL 0)
  message(FATAL_ERROR "case ${CASE} compiled; it must be refused")
elseif(NOT out MATCHES "${EXPECT}")
  message(FATAL_ERROR "case ${CASE} failed, but not with /${EXPECT}/:\n${out}")
else()
  message(STATUS "case ${CASE} refused as expected")
endif()
