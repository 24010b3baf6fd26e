# SPDX-License-Identifier: MIT
# release: the places that record the version or the SONAME by hand agree
# with the facts (tests/checks/release/check.py says what it compares).
find_package(Python3 3.7 REQUIRED COMPONENTS Interpreter)
add_test(NAME release.agreement
  COMMAND "${Python3_EXECUTABLE}" "${CMAKE_CURRENT_LIST_DIR}/check.py")
set_tests_properties(release.agreement PROPERTIES LABELS "release"
  ENVIRONMENT "${tazel_check_env}" TIMEOUT 60)
# The release holds the icount bounds to their counts: the gate runs first
# (its tools, those of the icount step, are then needed here too).
if(TAZEL_RELEASE_NAME STREQUAL TAZEL_VERSION)
  set_tests_properties(release.agreement PROPERTIES FIXTURES_REQUIRED tazel_icount_counts)
endif()

# A bump of the facts alone, as a release that forgot the rest would be: the
# check must name the places left behind, one of each kind.  A new minor
# (major) version that breaks only the C++ face keeps the SONAME, so its
# places stay; a new ABI moves them too.
if(TAZEL_VERSION_MAJOR EQUAL 0)
  math(EXPR tazel_next "${TAZEL_VERSION_MINOR} + 1")
  set(tazel_next_version 0.${tazel_next}.0)
  set(tazel_next_abi 0.${tazel_next})
else()
  math(EXPR tazel_next "${TAZEL_VERSION_MAJOR} + 1")
  set(tazel_next_version ${tazel_next}.0.0)
  set(tazel_next_abi ${tazel_next})
endif()
set(tazel_bumped "${tazel_check_env};TAZEL_VERSION=${tazel_next_version};TAZEL_RELEASE_NAME=${tazel_next_version}+gforgotten")
add_test(NAME release.names_a_forgotten_bump
  COMMAND "${Python3_EXECUTABLE}" "${CMAKE_CURRENT_LIST_DIR}/check.py")
set_tests_properties(release.names_a_forgotten_bump PROPERTIES LABELS "release" TIMEOUT 60
  ENVIRONMENT "${tazel_bumped}"
  PASS_REGULAR_EXPRESSION "include/tazel.h: TAZEL_VERSION_STRING.*packaging/debian/changelog.*README.md:[0-9]+: :tazel:.*disagree"
  FAIL_REGULAR_EXPRESSION "h: TAZEL_ABI_VERSION [0-9i]|SONAME is|packaging/debian/control|soname=|runtime package is|states no SONAME")
add_test(NAME release.names_a_forgotten_abi_bump
  COMMAND "${Python3_EXECUTABLE}" "${CMAKE_CURRENT_LIST_DIR}/check.py")
set_tests_properties(release.names_a_forgotten_abi_bump PROPERTIES LABELS "release" TIMEOUT 60
  ENVIRONMENT "${tazel_bumped};TAZEL_SOVERSION=${tazel_next_abi};TAZEL_SONAME=libtazel.so.${tazel_next_abi}"
  PASS_REGULAR_EXPRESSION "include/tazel.h: TAZEL_VERSION_STRING.*include/tazel.h: TAZEL_ABI_VERSION.*packaging/debian/changelog.*packaging/debian/control.*tests/checks/abi/linux-x86_64.abi: soname.*README.md:[0-9]+: :tazel:.*README.md: states no SONAME.*disagree")

# Each rule of the check on a small tree that breaks it once.
add_test(NAME release.check_rules
  COMMAND "${Python3_EXECUTABLE}" "${CMAKE_CURRENT_LIST_DIR}/rules-test.py")
set_tests_properties(release.check_rules PROPERTIES LABELS "release" TIMEOUT 60)
