# SPDX-License-Identifier: MIT
# cmake -DSOURCE_DIR=... -DNAME=tazel-<version> -DOUTPUT=....tar.gz -P this:
# the source release, `git archive` of HEAD under NAME/.  Every entry takes
# the commit's time, and gzip -n records no name or time of its own, so two
# runs on one commit give the same bytes.  Committed files only: a change
# not yet committed is not in it.
foreach(var SOURCE_DIR NAME OUTPUT)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "TazelSourceArchive.cmake: ${var} is not set")
  endif()
endforeach()
find_program(GIT git)
find_program(GZIP gzip)
if(NOT GIT OR NOT GZIP)
  message(FATAL_ERROR "the source archive needs git and gzip")
endif()
execute_process(COMMAND ${GIT} -C ${SOURCE_DIR} rev-parse --verify -q HEAD
  RESULT_VARIABLE rc OUTPUT_VARIABLE commit OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${SOURCE_DIR} is not a git checkout with a commit: the source archive is made from one")
endif()
execute_process(
  COMMAND ${GIT} -C ${SOURCE_DIR} archive --format=tar --prefix=${NAME}/ ${commit}
  COMMAND ${GZIP} -n -9
  OUTPUT_FILE ${OUTPUT}.part
  RESULT_VARIABLE rc)
if(NOT rc STREQUAL "0;0" AND NOT rc EQUAL 0)
  file(REMOVE ${OUTPUT}.part)
  message(FATAL_ERROR "git archive | gzip failed: ${rc}")
endif()
file(RENAME ${OUTPUT}.part ${OUTPUT})
message(STATUS "${OUTPUT}: commit ${commit}")
