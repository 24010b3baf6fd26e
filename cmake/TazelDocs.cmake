# SPDX-License-Identifier: MIT
# The HTML manual (TAZEL_BUILD_DOCS): Doxygen over the public headers
# (tazel_public_headers of CMakeLists.txt: tazel.h, tazel.hpp and
# TAZEL_FACE_HEADERS), written to <build>/docs/html/index.html by the target
# `docs`, which is part of the default build when the option is on (and
# installed, by CMakeLists.txt).  cmake/Doxyfile.in makes every warning, an
# undocumented function or parameter included, fail the build.
find_package(Doxygen)
if(NOT DOXYGEN_FOUND)
  message(FATAL_ERROR "TAZEL_BUILD_DOCS needs Doxygen, which was not found: install it "
    "(Debian: apt-get install doxygen) or configure with -DTAZEL_BUILD_DOCS=OFF")
endif()

set(TAZEL_DOCS_DIR "${PROJECT_BINARY_DIR}/docs")

# The main page shows the README's complete program and its output, the
# ones the suite builds and runs, so the manual's example cannot go stale.
set(tazel_readme "${PROJECT_SOURCE_DIR}/README.md")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${tazel_readme}")
file(READ "${tazel_readme}" tazel_readme_text)
string(FIND "${tazel_readme_text}" "<!-- manual example" tazel_example_at)
if(tazel_example_at EQUAL -1)
  message(FATAL_ERROR "README.md: no '<!-- manual example' marker before the program the manual shows")
endif()
string(SUBSTRING "${tazel_readme_text}" ${tazel_example_at} -1 tazel_readme_text)
if(NOT tazel_readme_text MATCHES "```c\n([^`]*)```[^`]*```text\n([^`]*)```")
  message(FATAL_ERROR "README.md: no ```c block and ```text block after the '<!-- manual example' marker")
endif()
file(WRITE "${TAZEL_DOCS_DIR}/example/tazel_example.c" "${CMAKE_MATCH_1}")
file(WRITE "${TAZEL_DOCS_DIR}/example/tazel_example_output.txt" "${CMAKE_MATCH_2}")
list(TRANSFORM tazel_public_headers PREPEND "${PROJECT_SOURCE_DIR}/" OUTPUT_VARIABLE tazel_docs_headers)
list(JOIN tazel_docs_headers " " tazel_docs_input)
configure_file("${CMAKE_CURRENT_LIST_DIR}/Doxyfile.in" "${TAZEL_DOCS_DIR}/Doxyfile" @ONLY)
add_custom_command(
  OUTPUT "${TAZEL_DOCS_DIR}/html/index.html"
  # The pages of an earlier run would otherwise outlive the groups they showed.
  COMMAND "${CMAKE_COMMAND}" -E rm -rf "${TAZEL_DOCS_DIR}/html"
  COMMAND Doxygen::doxygen "${TAZEL_DOCS_DIR}/Doxyfile"
  DEPENDS ${tazel_docs_headers} "${TAZEL_DOCS_DIR}/Doxyfile"
    "${TAZEL_DOCS_DIR}/example/tazel_example.c" "${TAZEL_DOCS_DIR}/example/tazel_example_output.txt"
  WORKING_DIRECTORY "${TAZEL_DOCS_DIR}"
  COMMENT "Writing the manual: ${TAZEL_DOCS_DIR}/html/index.html"
  VERBATIM)
add_custom_target(docs ALL DEPENDS "${TAZEL_DOCS_DIR}/html/index.html")
