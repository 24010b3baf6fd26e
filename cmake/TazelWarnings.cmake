# SPDX-License-Identifier: MIT
# Warning set for tazel's own targets.  -Wconversion and -Wsign-conversion
# matter here: every narrowing in a byte layout must be written on purpose.
function(tazel_warnings target)
  if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    target_compile_options(${target} PRIVATE
      -Wall -Wextra -Wpedantic -Wconversion -Wsign-conversion -Wshadow
      -Wcast-qual -Wcast-align -Wundef -Wdouble-promotion -Wmissing-declarations
      $<$<BOOL:${TAZEL_WERROR}>:-Werror>)
  endif()
endfunction()

# A lighter set for the tests and examples, whose code is not the product.
function(tazel_test_warnings target)
  if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    target_compile_options(${target} PRIVATE -Wall -Wextra $<$<BOOL:${TAZEL_WERROR}>:-Werror>)
  endif()
endfunction()

# g++ 12 with -fsanitize=address,undefined follows tazel::bit_writer's
# 9-byte staging buffer into every copy path of a run of bytes, 16 bytes and
# more included, and reports reads past it (-Warray-bounds,
# -Wstringop-overread) that no run of at most 9 bytes takes.  The targets
# that instantiate bit_writer keep them as warnings in that build.
function(tazel_bit_writer_warnings target)
  if(TAZEL_SANITIZE AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${target} PRIVATE -Wno-error=array-bounds -Wno-error=stringop-overread)
  endif()
endfunction()
