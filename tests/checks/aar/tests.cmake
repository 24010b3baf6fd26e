# SPDX-License-Identifier: MIT
# The Prefab AAR (packaging/android/): built from the four Android ABIs,
# checked by Prefab's rules, the check itself refusing broken copies, and
# consumed as an app would (a JNI-style library per ABI and module, and the
# arm64-v8a library run under qemu-aarch64).
set(tazel_aar_dir "${PROJECT_BINARY_DIR}/aar")
# Named by the release name; Prefab's version inside is the plain version.
set(tazel_aar "${tazel_aar_dir}/tazel-${TAZEL_RELEASE_NAME}.aar")

add_test(NAME aar.build
  COMMAND "${PROJECT_SOURCE_DIR}/packaging/android/build-aar.sh" "${tazel_aar_dir}")
add_test(NAME aar.check
  COMMAND "${PROJECT_SOURCE_DIR}/packaging/android/aar.py" check "${tazel_aar}"
    --version "${TAZEL_VERSION}" --license "${PROJECT_SOURCE_DIR}/LICENSE"
    --headers "${PROJECT_SOURCE_DIR}/include" --header-list "${TAZEL_HEADER_LIST}" --maven "${tazel_aar_dir}/maven")
add_test(NAME aar.check_refuses_broken
  COMMAND "${CMAKE_CURRENT_LIST_DIR}/rules-test.py" "${tazel_aar}" "${TAZEL_HEADER_LIST}")
add_test(NAME aar.consume
  COMMAND "${CMAKE_CURRENT_LIST_DIR}/consume.sh" "${tazel_aar}" "${tazel_aar_dir}/consume")

set_tests_properties(aar.build aar.check aar.check_refuses_broken aar.consume PROPERTIES
  LABELS "aar" ENVIRONMENT "${tazel_check_env}" TIMEOUT 600)
set_tests_properties(aar.build PROPERTIES FIXTURES_SETUP tazel_aar RUN_SERIAL ON)
set_tests_properties(aar.check aar.check_refuses_broken aar.consume PROPERTIES FIXTURES_REQUIRED tazel_aar)
# The consumers are sub-builds, which take every core they are given.
set_tests_properties(aar.consume PROPERTIES RUN_SERIAL ON)
