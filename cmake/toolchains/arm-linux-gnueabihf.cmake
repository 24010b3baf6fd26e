# SPDX-License-Identifier: MIT
# 32-bit ARM Linux (hard float), cross-built and run under qemu-arm: the
# suite's 32-bit host, the same code as Android's armeabi-v7a.
set(CMAKE_SYSTEM_PROCESSOR arm)
set(TAZEL_TARGET_TRIPLE arm-linux-gnueabihf)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
# g++ notes, for every std::vector iterator passed by value, that GCC 7.1
# changed how such arguments are passed; all code here is built by one
# compiler, so the note says nothing about this build.
set(CMAKE_CXX_FLAGS_INIT "-Wno-psabi")
