# SPDX-License-Identifier: MIT
# The exported names have one source, the public header: a line that starts
# with TAZEL_API declares one function.  The linker's version script is
# written from those lines, and the ABI test compares the library's exports
# with the same list, so no second copy can fall behind.  Plain CMake, also
# in script mode (-P).

# The names declared in `header`, in the order of the header.
function(tazel_exported_names header out_var)
  file(STRINGS "${header}" decls REGEX "^TAZEL_API ")
  set(names "")
  foreach(d IN LISTS decls)
    if(d MATCHES "[ *]([a-z_0-9]+)[ ]*\\(")
      list(APPEND names "${CMAKE_MATCH_1}")
    endif()
  endforeach()
  if(NOT names)
    message(FATAL_ERROR "no TAZEL_API declaration found in ${header}")
  endif()
  set(${out_var} "${names}" PARENT_SCOPE)
endfunction()

# A version script at `map` that exports those names and hides the rest;
# the file is rewritten only when the names change.
function(tazel_write_version_script header map)
  tazel_exported_names("${header}" names)
  list(JOIN names ";\n    " globals)
  file(CONFIGURE OUTPUT "${map}" @ONLY CONTENT
"/* Written from the TAZEL_API lines of tazel.h: every other symbol stays local. */
{
  global:
    ${globals};
  local:
    *;
};
")
endfunction()
