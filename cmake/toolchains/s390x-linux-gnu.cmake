# SPDX-License-Identifier: MIT
# 64-bit IBM Z Linux, a big-endian host, cross-built and run under qemu-s390x.
set(CMAKE_SYSTEM_PROCESSOR s390x)
set(TAZEL_TARGET_TRIPLE s390x-linux-gnu)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
