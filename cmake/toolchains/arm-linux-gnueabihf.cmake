# 32-bit ARM Linux (hard float), cross-built and run under qemu-arm: the
# suite's 32-bit host, the same code as Android's armeabi-v7a.
set(CMAKE_SYSTEM_PROCESSOR arm)
set(TAZEL_TARGET_TRIPLE arm-linux-gnueabihf)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
