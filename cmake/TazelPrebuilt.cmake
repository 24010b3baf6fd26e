# SPDX-License-Identifier: MIT
# tazel as an IMPORTED target over TAZEL_PREBUILT_LIBRARY, a shared library
# built elsewhere, with this tree's header.  TAZEL_PREBUILT_LIBRARY_PATH
# names directories that hold the prebuilt library's own dependencies, for
# the linker and, searched first, for the cross emulator's loader.
if(NOT EXISTS "${TAZEL_PREBUILT_LIBRARY}")
  message(FATAL_ERROR "TAZEL_PREBUILT_LIBRARY: no file ${TAZEL_PREBUILT_LIBRARY}")
endif()
add_library(tazel SHARED IMPORTED GLOBAL)
set_target_properties(tazel PROPERTIES
  IMPORTED_LOCATION "${TAZEL_PREBUILT_LIBRARY}"
  INTERFACE_INCLUDE_DIRECTORIES "${PROJECT_SOURCE_DIR}/include")
add_library(tazel::tazel ALIAS tazel)
add_library(tazel::tazel_shared ALIAS tazel)
# Nothing of this build's own to install.
set(TAZEL_INSTALL OFF)
if(TAZEL_PREBUILT_LIBRARY_PATH)
  string(REPLACE ";" ":" search "${TAZEL_PREBUILT_LIBRARY_PATH}")
  add_link_options("LINKER:-rpath-link,${search}")
  if(CMAKE_CROSSCOMPILING_EMULATOR)
    list(APPEND CMAKE_CROSSCOMPILING_EMULATOR -E "LD_LIBRARY_PATH=${search}")
  endif()
endif()
