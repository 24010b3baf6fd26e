# SPDX-License-Identifier: MIT
# 64-bit ARM Linux, cross-built and run under qemu-aarch64.
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(TAZEL_TARGET_TRIPLE aarch64-linux-gnu)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
