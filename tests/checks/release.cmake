# SPDX-License-Identifier: MIT
# release: the places that record the version or the SONAME by hand agree
# with the facts (tests/checks/release-check.py says what it compares).
find_package(Python3 3.7 REQUIRED COMPONENTS Interpreter)
add_test(NAME release.agreement
  COMMAND "${Python3_EXECUTABLE}" "${CMAKE_CURRENT_LIST_DIR}/release-check.py")
set_tests_properties(release.agreement PROPERTIES LABELS "release"
  ENVIRONMENT "${tazel_check_env}" TIMEOUT 60)

# A bump of the facts alone, as a release that forgot the rest would be: the
# check must name the places left behind, one of each kind.
if(TAZEL_VERSION_MAJOR EQUAL 0)
  math(EXPR tazel_next "${TAZEL_VERSION_MINOR} + 1")
  set(tazel_next_version 0.${tazel_next}.0)
  set(tazel_next_soversion 0.${tazel_next})
else()
  math(EXPR tazel_next "${TAZEL_VERSION_MAJOR} + 1")
  set(tazel_next_version ${tazel_next}.0.0)
  set(tazel_next_soversion ${tazel_next})
endif()
add_test(NAME release.names_a_forgotten_bump
  COMMAND "${Python3_EXECUTABLE}" "${CMAKE_CURRENT_LIST_DIR}/release-check.py")
set_tests_properties(release.names_a_forgotten_bump PROPERTIES LABELS "release" TIMEOUT 60
  ENVIRONMENT "${tazel_check_env};TAZEL_VERSION=${tazel_next_version};TAZEL_SONAME=libtazel.so.${tazel_next_soversion};TAZEL_SOVERSION=${tazel_next_soversion};TAZEL_RELEASE_NAME=${tazel_next_version}+gforgotten"
  PASS_REGULAR_EXPRESSION "include/tazel.h: TAZEL_VERSION_STRING.*packaging/debian/changelog.*packaging/debian/control.*tests/abi/linux-x86_64.abi: soname.*README.md:[0-9]+: :tazel:.*README.md: states no SONAME.*disagree")

# Each rule of the check on a small tree that breaks it once.
add_test(NAME release.check_rules
  COMMAND "${Python3_EXECUTABLE}" "${CMAKE_CURRENT_LIST_DIR}/release_check_test.py")
set_tests_properties(release.check_rules PROPERTIES LABELS "release" TIMEOUT 60)
