# SPDX-License-Identifier: MIT
# inline: every fast path inlines into an LTO consumer, C and C++,
# executables and -fPIC -shared libraries, under clang ThinLTO and gcc -flto
# at -O2 and -O3 (tests/inline/check.sh builds the TAZEL_LTO archive of each
# compiler and the programs of tests/inline/).  Packages: clang, lld, llvm,
# gcc, g++, binutils.
add_test(NAME inline.lto-consumers COMMAND ${PROJECT_SOURCE_DIR}/tests/inline/check.sh)
set_tests_properties(inline.lto-consumers PROPERTIES LABELS "inline" ENVIRONMENT "${tazel_check_env}"
  TIMEOUT 600 RUN_SERIAL ON)
