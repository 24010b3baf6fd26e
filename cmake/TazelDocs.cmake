# SPDX-License-Identifier: MIT
# The HTML manual (TAZEL_BUILD_DOCS): Doxygen over include/tazel.h, written
# to <build>/docs/html/index.html by the target `docs`, which is part of the
# default build when the option is on.  cmake/Doxyfile.in makes every
# warning, an undocumented function or parameter included, fail the build.
find_package(Doxygen)
if(NOT DOXYGEN_FOUND)
  message(FATAL_ERROR "TAZEL_BUILD_DOCS needs Doxygen, which was not found: install it "
    "(Debian: apt-get install doxygen) or configure with -DTAZEL_BUILD_DOCS=OFF")
endif()

set(TAZEL_DOCS_DIR "${PROJECT_BINARY_DIR}/docs")
configure_file("${CMAKE_CURRENT_LIST_DIR}/Doxyfile.in" "${TAZEL_DOCS_DIR}/Doxyfile" @ONLY)
add_custom_command(
  OUTPUT "${TAZEL_DOCS_DIR}/html/index.html"
  # The pages of an earlier run would otherwise outlive the groups they showed.
  COMMAND "${CMAKE_COMMAND}" -E rm -rf "${TAZEL_DOCS_DIR}/html"
  COMMAND Doxygen::doxygen "${TAZEL_DOCS_DIR}/Doxyfile"
  DEPENDS "${PROJECT_SOURCE_DIR}/include/tazel.h" "${PROJECT_SOURCE_DIR}/include/tazel.hpp" "${TAZEL_DOCS_DIR}/Doxyfile"
  WORKING_DIRECTORY "${TAZEL_DOCS_DIR}"
  COMMENT "Writing the manual: ${TAZEL_DOCS_DIR}/html/index.html"
  VERBATIM)
add_custom_target(docs ALL DEPENDS "${TAZEL_DOCS_DIR}/html/index.html")
