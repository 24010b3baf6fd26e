# SPDX-License-Identifier: MIT
# tazel_add_library(shared|static): the target tazel_<kind>, aliased
# tazel::tazel_<kind>.  Both kinds are built from the same source with the
# same flags and are called libtazel (.so, .a), so they install side by side
# and a program links either one by the same name.
include(TazelExports)

function(tazel_add_library kind)
  set(target tazel_${kind})
  string(TOUPPER ${kind} type)
  add_library(${target} ${type} ${tazel_SOURCE_DIR}/src/tazel.cpp)
  add_library(tazel::${target} ALIAS ${target})
  target_include_directories(${target} PUBLIC $<BUILD_INTERFACE:${tazel_SOURCE_DIR}/include>)
  tazel_warnings(${target})
  target_compile_options(${target} PRIVATE
    $<$<COMPILE_LANGUAGE:CXX>:-fno-exceptions -fno-rtti>)
  set_target_properties(${target} PROPERTIES
    OUTPUT_NAME tazel
    EXPORT_NAME ${target}
    CXX_STANDARD 17
    CXX_STANDARD_REQUIRED ON
    CXX_EXTENSIONS OFF
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON
    # Linked by the C driver: nothing of the C++ runtime is wanted or pulled in.
    LINKER_LANGUAGE C)
  # Debug and Release of a multi-config build install into one prefix; the
  # postfix keeps their files apart (libtazeld.so.*, libtazeld.a).
  if(tazel_multi_config AND NOT DEFINED CMAKE_DEBUG_POSTFIX)
    set_target_properties(${target} PROPERTIES DEBUG_POSTFIX d)
  endif()

  if(kind STREQUAL "shared")
    set_target_properties(${target} PROPERTIES
      POSITION_INDEPENDENT_CODE ON
      VERSION ${PROJECT_VERSION}
      SOVERSION ${TAZEL_SOVERSION})
    if(TAZEL_ANDROID)
      # Set by cmake/toolchains/android.cmake.  Android libraries carry an
      # unversioned SONAME (libtazel.so), as APK packaging expects; CMake does
      # that itself only with CMAKE_SYSTEM_NAME Android, the NDK's build.
      set_property(TARGET ${target} PROPERTY VERSION)
      set_property(TARGET ${target} PROPERTY SOVERSION)
    endif()
    # The version script exports exactly the functions that the header declares.
    set(map "${PROJECT_BINARY_DIR}/tazel.map")
    tazel_write_version_script("${tazel_SOURCE_DIR}/include/tazel.h" "${map}")
    set_property(DIRECTORY "${tazel_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
      "${tazel_SOURCE_DIR}/include/tazel.h")
    target_link_options(${target} PRIVATE
      "LINKER:--version-script=${map}"
      "LINKER:--as-needed"
      # Full RELRO: every relocation is resolved at load time and the GOT is
      # read-only from then on.
      "LINKER:-z,relro,-z,now")
    # A sanitizer's runtime (any of them, however it was asked for) is resolved
    # by the executable, not by the library.
    if(NOT (TAZEL_SANITIZE OR TAZEL_TSAN OR CMAKE_C_FLAGS MATCHES "-fsanitize"
            OR CMAKE_CXX_FLAGS MATCHES "-fsanitize" OR CMAKE_SHARED_LINKER_FLAGS MATCHES "-fsanitize"))
      target_link_options(${target} PRIVATE "LINKER:--no-undefined")
    endif()
    if(CMAKE_SIZEOF_VOID_P EQUAL 8)
      # 16 KiB aligned LOAD segments, which Android requires of 64-bit native libraries.
      target_link_options(${target} PRIVATE "LINKER:-z,max-page-size=16384")
    endif()
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS "${map}")
  elseif(NOT DEFINED CMAKE_POSITION_INDEPENDENT_CODE)
    # Position independent unless the user says otherwise, so that the archive
    # also links into a shared library (an Android app's native code, a
    # plugin); CMAKE_POSITION_INDEPENDENT_CODE=OFF gives plain objects.
    set_target_properties(${target} PROPERTIES POSITION_INDEPENDENT_CODE ON)
  endif()

  # A project that adds tazel with add_subdirectory and sets
  # CMAKE_INTERPROCEDURAL_OPTIMIZATION links it with LTO like its own code,
  # and the calls inline.  A build of tazel on its own makes an archive that
  # others link, maybe without LTO or with another compiler: it stays plain
  # unless TAZEL_LTO asks.
  if(TAZEL_LTO)
    set_property(TARGET ${target} PROPERTY INTERPROCEDURAL_OPTIMIZATION ON)
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
      # Machine code beside the GIMPLE, so the archive also links without LTO.
      target_compile_options(${target} PRIVATE -ffat-lto-objects)
    endif()
  elseif(PROJECT_IS_TOP_LEVEL)
    set_property(TARGET ${target} PROPERTY INTERPROCEDURAL_OPTIMIZATION OFF)
  endif()
  # Compiled for LTO, the reads inline into their callers and the string
  # read's slow path leaves the handle to them (src/tazel.cpp says why).
  target_compile_definitions(${target} PRIVATE
    $<$<BOOL:$<TARGET_PROPERTY:INTERPROCEDURAL_OPTIMIZATION>>:TAZEL_INLINED_BY_LTO>)
  # A static tazel stays inside whatever links it (tazel.h, TAZEL_API).
  if(kind STREQUAL "static" AND NOT TAZEL_STATIC_EXPORTS)
    target_compile_definitions(${target} PRIVATE TAZEL_HIDE_API)
  endif()
endfunction()
