# SPDX-License-Identifier: MIT
# Read by cpack (CPACK_PROJECT_CONFIG_FILE) as it packages.  The source
# archive leaves out every build tree that lies inside the source tree,
# whatever its name (build/, b/, ...), and, in a git checkout, whatever git
# ignores: both are found when the archive is made, not when tazel was
# configured.
if(NOT CPACK_INSTALLED_DIRECTORIES)
  return()  # a binary package: it takes the install rules' files
endif()
list(GET CPACK_INSTALLED_DIRECTORIES 0 _tazel_src)

# A regular expression that matches the path `rel` under the source tree alone.
function(_tazel_ignore rel)
  string(REGEX REPLACE "([][+.*()^$?|\\\\])" "\\\\\\1" path "${_tazel_src}/${rel}")
  set(CPACK_IGNORE_FILES ${CPACK_IGNORE_FILES} "^${path}" PARENT_SCOPE)
endfunction()

file(GLOB_RECURSE _tazel_caches LIST_DIRECTORIES false RELATIVE "${_tazel_src}" "${_tazel_src}/*/CMakeCache.txt")
foreach(_tazel_cache IN LISTS _tazel_caches)
  get_filename_component(_tazel_tree "${_tazel_cache}" DIRECTORY)
  _tazel_ignore("${_tazel_tree}/")
endforeach()

find_program(_tazel_git git)
if(_tazel_git AND EXISTS "${_tazel_src}/.git")
  # One ignored path a line, "!! path", a directory with its trailing slash.
  execute_process(COMMAND "${_tazel_git}" -C "${_tazel_src}" status --porcelain --ignored --untracked-files=normal
    OUTPUT_VARIABLE _tazel_status RESULT_VARIABLE _tazel_rc ERROR_QUIET)
  if(_tazel_rc EQUAL 0)
    string(REGEX MATCHALL "!! [^\n]+" _tazel_ignored "${_tazel_status}")
    foreach(_tazel_line IN LISTS _tazel_ignored)
      string(SUBSTRING "${_tazel_line}" 3 -1 _tazel_path)
      if(_tazel_path MATCHES "/$")
        _tazel_ignore("${_tazel_path}")
      else()
        _tazel_ignore("${_tazel_path}$")
      endif()
    endforeach()
  endif()
endif()
unset(_tazel_src)
unset(_tazel_caches)
unset(_tazel_cache)
unset(_tazel_tree)
unset(_tazel_git)
unset(_tazel_status)
unset(_tazel_rc)
unset(_tazel_ignored)
unset(_tazel_line)
unset(_tazel_path)
