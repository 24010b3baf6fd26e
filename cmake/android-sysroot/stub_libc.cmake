# SPDX-License-Identifier: MIT
# Included after project() by cmake/toolchains/android.cmake: builds the
# stub libc.so and links every later target against it.
add_library(tazel_android_libc SHARED ${CMAKE_CURRENT_LIST_DIR}/stub_libc.c)
set_target_properties(tazel_android_libc PROPERTIES
  OUTPUT_NAME c
  LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/android-sysroot)
# In the build only: an install has no stub to point to, and the real
# libc.so is the device's.
link_libraries($<BUILD_INTERFACE:tazel_android_libc>)
