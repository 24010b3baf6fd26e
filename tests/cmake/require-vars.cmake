# SPDX-License-Identifier: MIT
# For the check scripts run with cmake -P: every named variable must be set.
function(require_vars script)
  foreach(var IN LISTS ARGN)
    if(NOT DEFINED ${var} OR "${${var}}" STREQUAL "")
      message(FATAL_ERROR "${script}: ${var} is not set")
    endif()
  endforeach()
endfunction()
