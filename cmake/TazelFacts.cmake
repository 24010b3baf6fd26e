# SPDX-License-Identifier: MIT
# The facts a release depends on, each worked out here and nowhere else:
#   TAZEL_VERSION, TAZEL_VERSION_MAJOR, _MINOR, _PATCH  from include/tazel.h
#   TAZEL_SOVERSION, TAZEL_SONAME                       from TAZEL_ABI_VERSION in include/tazel.h
#   TAZEL_HEADER_LIST                                   the file that names the installed headers
#                                                       (CMakeLists.txt writes it)
#   TAZEL_EXPORT_COUNT                                  the TAZEL_API lines of the header
#   TAZEL_RELEASE_NAME                                  the version, or the version and the
#                                                       commit (cmake/TazelReleaseName.cmake)
# The top-level CMakeLists.txt includes this before project().  Every other
# consumer takes the facts from here: CMake code from these variables,
# scripts and CTest checks from <build>/tazel-facts.env (KEY=value lines,
# the names above plus TAZEL_SOURCE_DIR and TAZEL_BINARY_DIR), which CTest
# hands them as their environment (tazel_check_env).  In script mode
# (cmake -P) it sets the variables and writes nothing.
include_guard(GLOBAL)
include(${CMAKE_CURRENT_LIST_DIR}/TazelExports.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/TazelReleaseName.cmake)
get_filename_component(TAZEL_SOURCE_DIR "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)
set(TAZEL_BINARY_DIR "${CMAKE_CURRENT_BINARY_DIR}")

set(_tazel_header "${TAZEL_SOURCE_DIR}/include/tazel.h")
file(STRINGS "${_tazel_header}" _tazel_lines REGEX "^#define TAZEL_VERSION_(MAJOR|MINOR|PATCH) +[0-9]+$")
foreach(_tazel_part MAJOR MINOR PATCH)
  if(NOT _tazel_lines MATCHES "TAZEL_VERSION_${_tazel_part} +([0-9]+)")
    message(FATAL_ERROR "${_tazel_header}: no TAZEL_VERSION_${_tazel_part}")
  endif()
  set(TAZEL_VERSION_${_tazel_part} ${CMAKE_MATCH_1})
endforeach()
set(TAZEL_VERSION ${TAZEL_VERSION_MAJOR}.${TAZEL_VERSION_MINOR}.${TAZEL_VERSION_PATCH})

# The SONAME carries the ABI's name, which the Version group of the header
# states once (Android's libtazel.so is set in cmake/TazelLibrary.cmake).
file(STRINGS "${_tazel_header}" _tazel_lines REGEX "^#define TAZEL_ABI_VERSION ")
if(NOT _tazel_lines MATCHES "^#define TAZEL_ABI_VERSION \"(0\\.[0-9]+|[1-9][0-9]*)\"$")
  message(FATAL_ERROR "${_tazel_header}: no TAZEL_ABI_VERSION \"0.MINOR\" or \"MAJOR\" (found '${_tazel_lines}')")
endif()
set(TAZEL_SOVERSION ${CMAKE_MATCH_1})
set(TAZEL_SONAME libtazel.so.${TAZEL_SOVERSION})

# Only the release commit, asked for by TAZEL_RELEASE and shown to be it,
# names its files by the bare version.
tazel_release_name(TAZEL_RELEASE_NAME "${TAZEL_SOURCE_DIR}" ${TAZEL_VERSION} "${TAZEL_RELEASE}")

# The public headers as installed, one a line relative to the include
# directory, for the scripts that ship or look for them.
set(TAZEL_HEADER_LIST "${TAZEL_BINARY_DIR}/tazel-headers.txt")

tazel_exported_names("${_tazel_header}" _tazel_names)
list(LENGTH _tazel_names TAZEL_EXPORT_COUNT)

# The facts as KEY=value, for CTest's ENVIRONMENT and for the file.
set(tazel_check_env "")
set(_tazel_env_lines "")
foreach(_tazel_key TAZEL_VERSION TAZEL_VERSION_MAJOR TAZEL_VERSION_MINOR TAZEL_VERSION_PATCH
                   TAZEL_SOVERSION TAZEL_SONAME TAZEL_EXPORT_COUNT TAZEL_RELEASE_NAME
                   TAZEL_SOURCE_DIR TAZEL_BINARY_DIR TAZEL_HEADER_LIST)
  list(APPEND tazel_check_env "${_tazel_key}=${${_tazel_key}}")
  string(APPEND _tazel_env_lines "${_tazel_key}=${${_tazel_key}}\n")
endforeach()
if(NOT CMAKE_SCRIPT_MODE_FILE)
  file(CONFIGURE OUTPUT "${TAZEL_BINARY_DIR}/tazel-facts.env" CONTENT "${_tazel_env_lines}" @ONLY)
  set_property(DIRECTORY "${TAZEL_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${_tazel_header}")
  # A new commit or checkout moves the release name: configure again then.
  if(TAZEL_GIT AND NOT EXISTS "${TAZEL_SOURCE_DIR}/.tazel-release")
    execute_process(COMMAND "${TAZEL_GIT}" -C "${TAZEL_SOURCE_DIR}" rev-parse --git-path HEAD --git-path logs/HEAD
      OUTPUT_VARIABLE _tazel_git_files OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    string(REPLACE "\n" ";" _tazel_git_files "${_tazel_git_files}")
    foreach(_tazel_file IN LISTS _tazel_git_files)
      get_filename_component(_tazel_file "${_tazel_file}" ABSOLUTE BASE_DIR "${TAZEL_SOURCE_DIR}")
      if(EXISTS "${_tazel_file}")
        set_property(DIRECTORY "${TAZEL_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${_tazel_file}")
      endif()
    endforeach()
  endif()
endif()
unset(_tazel_header)
unset(_tazel_lines)
unset(_tazel_part)
unset(_tazel_names)
unset(_tazel_key)
unset(_tazel_env_lines)
unset(_tazel_git_files)
unset(_tazel_file)
