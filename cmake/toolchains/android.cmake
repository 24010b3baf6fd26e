# SPDX-License-Identifier: MIT
# Android (Bionic) without the NDK: clang targets TAZEL_ANDROID_TRIPLE
# (aarch64-linux-android21 unless told otherwise) itself, compiles against
# cmake/android-sysroot, whose headers declare only calloc, malloc,
# realloc, free and memcpy, and links with lld against a stub libc.so built
# from cmake/android-sysroot/stub_libc.c.  Apps build with the NDK (packaging/README.md).
#
# CMAKE_SYSTEM_NAME stays Linux: "Android" makes CMake search for an NDK or
# a standalone toolchain and its sysroot, neither of which exists here.
# The one Android trait that matters, the unversioned SONAME, comes from
# TAZEL_ANDROID in cmake/TazelLibrary.cmake.
set(CMAKE_SYSTEM_NAME Linux)
if(NOT TAZEL_ANDROID_TRIPLE)
  set(TAZEL_ANDROID_TRIPLE aarch64-linux-android21)
endif()
string(REGEX MATCH "^[^-]+" CMAKE_SYSTEM_PROCESSOR "${TAZEL_ANDROID_TRIPLE}")
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES TAZEL_ANDROID_TRIPLE)

set(CMAKE_C_COMPILER clang)
set(CMAKE_CXX_COMPILER clang++)
set(CMAKE_C_COMPILER_TARGET ${TAZEL_ANDROID_TRIPLE})
set(CMAKE_CXX_COMPILER_TARGET ${TAZEL_ANDROID_TRIPLE})
get_filename_component(CMAKE_SYSROOT ${CMAKE_CURRENT_LIST_DIR}/../android-sysroot ABSOLUTE)

# No crt objects, compiler runtime or libc of the toolchain's choosing: the
# stub libc.so is all there is to link against, and --no-undefined (set by
# the project) turns any other import into a link error.
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-fuse-ld=lld -nostdlib")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-fuse-ld=lld -nostdlib")
# Nothing here can link an executable, so the compiler checks do not try.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
set(CMAKE_PROJECT_tazel_INCLUDE ${CMAKE_SYSROOT}/stub_libc.cmake)
# A library for a device: no RUNPATH into this build tree.
set(CMAKE_SKIP_BUILD_RPATH ON)

set(CMAKE_FIND_ROOT_PATH ${CMAKE_SYSROOT})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(TAZEL_ANDROID ON)
