# SPDX-License-Identifier: MIT
# tazel_release_name(OUT SOURCE_DIR VERSION RELEASE): the name a build of
# SOURCE_DIR gives its files (tazel-<name>.tar.gz, tazel-<name>.aar).  Only
# the release commit is named VERSION alone; any other tree says what it is:
#   1. SOURCE_DIR/.tazel-release, which package_source writes into the
#      archive and no commit holds: its first line is the name;
#   2. a git checkout with RELEASE true: VERSION, once the checkout is shown
#      to be the release commit (its subject "Release VERSION", no change to
#      a committed file, and a tag vVERSION, if any, on it); otherwise a
#      fatal error, so that no other tree can take the name;
#   3. a git checkout: VERSION+g<commit>;
#   4. anything else: VERSION+unknown.
# Used at configure time (cmake/TazelFacts.cmake) and by package_source at
# build time, so the archive is named after the commit it holds.
include_guard(GLOBAL)

function(tazel_release_name out source_dir version release)
  set(marker "${source_dir}/.tazel-release")
  if(EXISTS "${marker}")
    file(STRINGS "${marker}" lines LIMIT_COUNT 1)
    if(NOT lines MATCHES "^${version}(\\+[0-9A-Za-z.]+)?$")
      message(FATAL_ERROR "${marker} names '${lines}', which is not version ${version} of include/tazel.h")
    endif()
    if(release AND NOT lines STREQUAL version)
      message(FATAL_ERROR "TAZEL_RELEASE is on, but this archive was made from another commit than "
        "the release (${marker}: ${lines})")
    endif()
    set(${out} "${lines}" PARENT_SCOPE)
    return()
  endif()

  find_program(TAZEL_GIT git)
  set(commit "")
  if(TAZEL_GIT)
    execute_process(COMMAND "${TAZEL_GIT}" -C "${source_dir}" rev-parse --show-toplevel
      RESULT_VARIABLE rc OUTPUT_VARIABLE top OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    # A tree that lies inside someone else's checkout is not a checkout of tazel.
    if(rc EQUAL 0)
      get_filename_component(top "${top}" REALPATH)
      get_filename_component(here "${source_dir}" REALPATH)
    endif()
    if(rc EQUAL 0 AND top STREQUAL here)
      execute_process(COMMAND "${TAZEL_GIT}" -C "${source_dir}" rev-parse --short=7 --verify -q HEAD
        RESULT_VARIABLE rc OUTPUT_VARIABLE commit OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
      if(NOT rc EQUAL 0)
        set(commit "")
      endif()
    endif()
  endif()

  if(release)
    if(commit STREQUAL "")
      message(FATAL_ERROR "TAZEL_RELEASE is on, but ${source_dir} is neither a git checkout with a "
        "commit nor an unpacked source archive: nothing shows it is the release")
    endif()
    execute_process(COMMAND "${TAZEL_GIT}" -C "${source_dir}" log -1 --format=%s HEAD
      OUTPUT_VARIABLE subject OUTPUT_STRIP_TRAILING_WHITESPACE)
    execute_process(COMMAND "${TAZEL_GIT}" -C "${source_dir}" status --porcelain --untracked-files=no
      OUTPUT_VARIABLE changes OUTPUT_STRIP_TRAILING_WHITESPACE)
    execute_process(COMMAND "${TAZEL_GIT}" -C "${source_dir}" rev-parse -q --verify "refs/tags/v${version}^{commit}"
      OUTPUT_VARIABLE tagged OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    execute_process(COMMAND "${TAZEL_GIT}" -C "${source_dir}" rev-parse HEAD
      OUTPUT_VARIABLE head OUTPUT_STRIP_TRAILING_WHITESPACE)
    set(why "")
    if(NOT subject STREQUAL "Release ${version}")
      string(APPEND why "\n  commit ${commit} is '${subject}', not 'Release ${version}'")
    endif()
    if(NOT changes STREQUAL "")
      string(APPEND why "\n  committed files are changed in the work tree")
    endif()
    if(NOT tagged STREQUAL "" AND NOT tagged STREQUAL head)
      string(APPEND why "\n  the tag v${version} is on ${tagged}, not on HEAD")
    endif()
    if(NOT why STREQUAL "")
      message(FATAL_ERROR "TAZEL_RELEASE is on, but this is not the release commit of ${version}:${why}")
    endif()
    set(${out} "${version}" PARENT_SCOPE)
  elseif(NOT commit STREQUAL "")
    set(${out} "${version}+g${commit}" PARENT_SCOPE)
  else()
    set(${out} "${version}+unknown" PARENT_SCOPE)
  endif()
endfunction()
