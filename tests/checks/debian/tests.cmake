# SPDX-License-Identifier: MIT
# The Debian packages of packaging/debian:
#   debian.packages      built with dpkg-buildpackage (the symbols file checked
#                        against the library), their contents, lintian --pedantic;
#   debian.install       dpkg -i on this machine, a pkg-config and two
#                        find_package consumers run, the purge leaving nothing
#                        (root only, skipped otherwise; serial, as the packages
#                        are visible to every build while installed);
#   debian-chroot.minbase the same in a clean debootstrap root, opt-in:
#                        TAZEL_DEBIAN_CHROOT=1 ctest --preset checks -L '^debian-chroot$'
set(tazel_debs "${PROJECT_BINARY_DIR}/debian")
add_test(NAME debian.packages
  COMMAND ${CMAKE_CURRENT_LIST_DIR}/check-packages.sh "${tazel_debs}")
set_tests_properties(debian.packages PROPERTIES LABELS debian ENVIRONMENT "${tazel_check_env}"
  TIMEOUT 600 RUN_SERIAL ON FIXTURES_SETUP tazel_debs)
add_test(NAME debian.install
  COMMAND ${CMAKE_CURRENT_LIST_DIR}/check-install.sh "${tazel_debs}")
set_tests_properties(debian.install PROPERTIES LABELS debian ENVIRONMENT "${tazel_check_env}"
  TIMEOUT 300 RUN_SERIAL ON FIXTURES_REQUIRED tazel_debs SKIP_RETURN_CODE 77)
add_test(NAME debian-chroot.minbase
  COMMAND ${CMAKE_CURRENT_LIST_DIR}/check-chroot.sh "${tazel_debs}" "${PROJECT_BINARY_DIR}/debian-chroot")
set_tests_properties(debian-chroot.minbase PROPERTIES LABELS debian-chroot ENVIRONMENT "${tazel_check_env}"
  TIMEOUT 1800 RUN_SERIAL ON FIXTURES_REQUIRED tazel_debs SKIP_RETURN_CODE 77)
