# SPDX-License-Identifier: MIT
# Instruction counts of the hot calls, exported and inlined, on aarch64 and
# x86-64 under qemu-user, against bench/icount-bounds.txt (bench/icount.py check).
# Needs qemu-user, g++-aarch64-linux-gnu, clang and lld; six small builds.
add_test(NAME icount.bounds COMMAND python3 ${PROJECT_SOURCE_DIR}/bench/icount.py check)
set_tests_properties(icount.bounds PROPERTIES LABELS "icount"
  ENVIRONMENT "${tazel_check_env}" TIMEOUT 300 RUN_SERIAL ON)
