# SPDX-License-Identifier: MIT
# Shared by the cross toolchain files: Debian's cross compiler for
# TAZEL_TARGET_TRIPLE, its sysroot under /usr/<triple>, and qemu-user to run
# what it builds (packages g++-<triple> and qemu-user).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_C_COMPILER ${TAZEL_TARGET_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${TAZEL_TARGET_TRIPLE}-g++)

set(CMAKE_FIND_ROOT_PATH /usr/${TAZEL_TARGET_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_CROSSCOMPILING_EMULATOR qemu-${CMAKE_SYSTEM_PROCESSOR} -L /usr/${TAZEL_TARGET_TRIPLE})
