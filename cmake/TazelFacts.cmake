# SPDX-License-Identifier: MIT
# The facts a release depends on, each worked out here and nowhere else:
#   TAZEL_VERSION, TAZEL_VERSION_MAJOR, _MINOR, _PATCH  from include/tazel.h
#   TAZEL_SOVERSION, TAZEL_SONAME                       from the version, by the rule below
#   TAZEL_EXPORT_COUNT                                  the TAZEL_API lines of the header
# The top-level CMakeLists.txt includes this before project().  Every other
# consumer takes the facts from here: CMake code from these variables,
# scripts and CTest checks from <build>/tazel-facts.env (KEY=value lines,
# the names above plus TAZEL_SOURCE_DIR and TAZEL_BINARY_DIR), which CTest
# hands them as their environment (tazel_check_env).  In script mode
# (cmake -P) it sets the variables and writes nothing.
include_guard(GLOBAL)
include(${CMAKE_CURRENT_LIST_DIR}/TazelExports.cmake)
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

# The SONAME names one ABI.  While the major version is 0 each minor version
# is an ABI of its own (libtazel.so.0.2 for every 0.2.x); from 1.0 each major
# version is (libtazel.so.1).  Android libraries carry libtazel.so instead
# (cmake/TazelLibrary.cmake), as apps ship them beside themselves.
if(TAZEL_VERSION_MAJOR EQUAL 0)
  set(TAZEL_SOVERSION ${TAZEL_VERSION_MAJOR}.${TAZEL_VERSION_MINOR})
else()
  set(TAZEL_SOVERSION ${TAZEL_VERSION_MAJOR})
endif()
set(TAZEL_SONAME libtazel.so.${TAZEL_SOVERSION})

tazel_exported_names("${_tazel_header}" _tazel_names)
list(LENGTH _tazel_names TAZEL_EXPORT_COUNT)

# The facts as KEY=value, for CTest's ENVIRONMENT and for the file.
set(tazel_check_env "")
set(_tazel_env_lines "")
foreach(_tazel_key TAZEL_VERSION TAZEL_VERSION_MAJOR TAZEL_VERSION_MINOR TAZEL_VERSION_PATCH
                   TAZEL_SOVERSION TAZEL_SONAME TAZEL_EXPORT_COUNT TAZEL_SOURCE_DIR TAZEL_BINARY_DIR)
  list(APPEND tazel_check_env "${_tazel_key}=${${_tazel_key}}")
  string(APPEND _tazel_env_lines "${_tazel_key}=${${_tazel_key}}\n")
endforeach()
if(NOT CMAKE_SCRIPT_MODE_FILE)
  file(CONFIGURE OUTPUT "${TAZEL_BINARY_DIR}/tazel-facts.env" CONTENT "${_tazel_env_lines}" @ONLY)
  set_property(DIRECTORY "${TAZEL_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${_tazel_header}")
endif()
unset(_tazel_header)
unset(_tazel_lines)
unset(_tazel_part)
unset(_tazel_names)
unset(_tazel_key)
unset(_tazel_env_lines)
