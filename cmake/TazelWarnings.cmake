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
