# SPDX-License-Identifier: MIT
# cmake -DSOURCE_DIR=... -DVERSION=... -DRELEASE=ON|OFF -DOUTPUT_DIR=... -P this:
# the source release OUTPUT_DIR/tazel-<name>.tar.gz, `git archive` of HEAD
# under tazel-<name>/, <name> the release name of HEAD
# (cmake/TazelReleaseName.cmake).  The archive adds one file no commit holds,
# tazel-<name>/.tazel-release (the name, then the commit), so that the
# unpacked tree keeps the name without .git.  Every entry takes the commit's
# time, and gzip -n records no name or time of its own, so two runs on one
# commit give the same bytes.  Committed files only: a change not yet
# committed is not in it.
foreach(var SOURCE_DIR VERSION RELEASE OUTPUT_DIR)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "TazelSourceArchive.cmake: ${var} is not set")
  endif()
endforeach()
include(${CMAKE_CURRENT_LIST_DIR}/TazelReleaseName.cmake)
find_program(GIT git)
find_program(GZIP gzip)
if(NOT GIT OR NOT GZIP)
  message(FATAL_ERROR "the source archive needs git and gzip")
endif()
execute_process(COMMAND ${GIT} -C ${SOURCE_DIR} rev-parse --verify -q HEAD
  RESULT_VARIABLE rc OUTPUT_VARIABLE commit OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
if(NOT rc EQUAL 0 OR EXISTS ${SOURCE_DIR}/.tazel-release)
  message(FATAL_ERROR "${SOURCE_DIR} is not a git checkout with a commit: the source archive is made from one")
endif()
tazel_release_name(name ${SOURCE_DIR} ${VERSION} "${RELEASE}")
set(output ${OUTPUT_DIR}/tazel-${name}.tar.gz)
execute_process(
  COMMAND ${GIT} -C ${SOURCE_DIR} archive --format=tar --prefix=tazel-${name}/
    "--add-virtual-file=tazel-${name}/.tazel-release:${name}\n${commit}\n" ${commit}
  COMMAND ${GZIP} -n -9
  OUTPUT_FILE ${output}.part
  RESULT_VARIABLE rc)
if(NOT rc STREQUAL "0;0" AND NOT rc EQUAL 0)
  file(REMOVE ${output}.part)
  message(FATAL_ERROR "git archive | gzip failed: ${rc}")
endif()
file(RENAME ${output}.part ${output})
message(STATUS "${output}: commit ${commit}")
