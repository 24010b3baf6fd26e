# SPDX-License-Identifier: MIT
# Writes and installs tazel.pc at install time (the install(CODE) in
# CMakeLists.txt sets the TAZEL_PC_* variables and includes this), because
# only then is the prefix known: `cmake --install --prefix P` changes it.
# The file states that prefix as an absolute, normalised path, so pkg-config
# prints plain paths (no lib/pkgconfig/../..) and drops the system ones
# (-I/usr/include).  A DESTDIR stage gets the real prefix, not the stage:
# the file is right once the stage is unpacked where it belongs.
#   TAZEL_PC_TEMPLATE     cmake/tazel.pc.in
#   TAZEL_PC_SCRATCH      where to write the file before installing it
#   TAZEL_PC_LIBDIR       CMAKE_INSTALL_LIBDIR, relative or absolute
#   TAZEL_PC_INCLUDEDIR   CMAKE_INSTALL_INCLUDEDIR, relative or absolute
#   TAZEL_PC_SKIP_CONFIG  a configuration that installs no tazel.pc (regex)
#   PROJECT_DESCRIPTION, PROJECT_VERSION  for the template
if(TAZEL_PC_SKIP_CONFIG AND CMAKE_INSTALL_CONFIG_NAME MATCHES "${TAZEL_PC_SKIP_CONFIG}")
  return()
endif()

# A relative --prefix is taken from the directory cmake --install runs in,
# as file(INSTALL) takes it.  The install script drops a trailing slash, so
# an empty prefix is /.
set(_tazel_pc_prefix "${CMAKE_INSTALL_PREFIX}")
if(_tazel_pc_prefix STREQUAL "")
  set(_tazel_pc_prefix "/")
endif()
cmake_path(ABSOLUTE_PATH _tazel_pc_prefix BASE_DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}" NORMALIZE)
string(REGEX REPLACE "(.)/$" "\\1" _tazel_pc_prefix "${_tazel_pc_prefix}")
set(TAZEL_PC_PREFIX "${_tazel_pc_prefix}")
# ${prefix}/lib, unless the directory was given absolute (or the prefix is /).
foreach(_tazel_pc_dir LIBDIR INCLUDEDIR)
  set(_tazel_pc_value "${TAZEL_PC_${_tazel_pc_dir}}")
  if(NOT IS_ABSOLUTE "${_tazel_pc_value}" AND NOT _tazel_pc_prefix STREQUAL "/")
    cmake_path(SET _tazel_pc_value NORMALIZE "${_tazel_pc_value}")
    string(REGEX REPLACE "/$" "" _tazel_pc_value "${_tazel_pc_value}")
    set(TAZEL_PC_${_tazel_pc_dir} "\${prefix}/${_tazel_pc_value}")
  else()
    cmake_path(ABSOLUTE_PATH _tazel_pc_value BASE_DIRECTORY "${_tazel_pc_prefix}" NORMALIZE)
    string(REGEX REPLACE "(.)/$" "\\1" TAZEL_PC_${_tazel_pc_dir} "${_tazel_pc_value}")
  endif()
endforeach()
if(IS_ABSOLUTE "${TAZEL_PC_LIBDIR}")
  set(_tazel_pc_dest "${TAZEL_PC_LIBDIR}/pkgconfig")
else()
  string(REPLACE "\${prefix}" "${_tazel_pc_prefix}" _tazel_pc_dest "${TAZEL_PC_LIBDIR}/pkgconfig")
endif()

configure_file("${TAZEL_PC_TEMPLATE}" "${TAZEL_PC_SCRATCH}/tazel.pc" @ONLY)
# file(INSTALL) adds DESTDIR and records the file in install_manifest.txt.
file(INSTALL DESTINATION "${_tazel_pc_dest}" TYPE FILE FILES "${TAZEL_PC_SCRATCH}/tazel.pc")
