# SPDX-License-Identifier: MIT
# The C and C++ code blocks of the user documents, built as a user would
# paste them: a ```c block as C99, C17, C++11 and C++17, a ```cpp block as
# C++17.  A block with a main() is also run, and its output must equal the
# ```text block that follows it.  Included from tests/CMakeLists.txt.
# Each document: its path, then the prefix of its blocks' names.
set(readme_documents "README.md|block" "docs/recipes.md|recipes_block")

set(readme_dir ${CMAKE_CURRENT_BINARY_DIR}/readme)
file(REMOVE_RECURSE ${readme_dir})
foreach(document IN LISTS readme_documents)
  string(REPLACE "|" ";" document "${document}")
  list(GET document 0 readme_name)
  list(GET document 1 readme_prefix)
  set(readme_file ${PROJECT_SOURCE_DIR}/${readme_name})
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${readme_file})
  file(READ ${readme_file} readme)
  # CMake lists split on ';', which C code is full of.
  string(REPLACE ";" "@semicolon@" readme "${readme}")
  string(REGEX MATCHALL "```(c|cpp|text)\n[^`]*```" readme_blocks "${readme}")
  set(block_index 0)
  set(pending_program "")
  set(readme_programs 0)
  foreach(block IN LISTS readme_blocks)
    string(REGEX REPLACE "^```([a-z]+)\n.*$" "\\1" lang "${block}")
    string(REGEX REPLACE "^```[a-z]+\n(.*)```$" "\\1" body "${block}")
    string(REPLACE "@semicolon@" ";" body "${body}")
    math(EXPR block_index "${block_index} + 1")
    set(name ${readme_prefix}_${block_index})

    if(lang STREQUAL "text")
      if(pending_program)
        file(WRITE ${readme_dir}/${pending_program}.expected "${body}")
        foreach(variant IN LISTS ${pending_program}_variants)
          add_test(NAME readme.${pending_program}_${variant}_output
            COMMAND ${CMAKE_COMMAND}
              "-DEMULATOR=${readme_emulator}"
              -DPROGRAM=$<TARGET_FILE:readme_${pending_program}_${variant}>
              -DEXPECTED=${readme_dir}/${pending_program}.expected
              -DDOCUMENT=${readme_name}
              -P ${CMAKE_CURRENT_LIST_DIR}/check-output.cmake)
        endforeach()
        set(pending_program "")
      endif()
      continue()
    endif()

    set(pending_program "")
    if(lang STREQUAL "c")
      file(WRITE ${readme_dir}/${name}.c "${body}")
      file(WRITE ${readme_dir}/${name}.cpp "${body}")
      set(variants c99 c17 cxx11 cxx17)
    else()
      file(WRITE ${readme_dir}/${name}.cpp "${body}")
      set(variants cxx17)
    endif()
    string(FIND "${body}" "int main(" has_main)
    foreach(variant IN LISTS variants)
      string(REGEX REPLACE "^[a-z]+" "" standard "${variant}")
      if(variant MATCHES "^cxx")
        set(source ${readme_dir}/${name}.cpp)
        set(std_property CXX_STANDARD)
      else()
        set(source ${readme_dir}/${name}.c)
        set(std_property C_STANDARD)
      endif()
      if(has_main EQUAL -1)
        add_library(readme_${name}_${variant} OBJECT ${source})
      else()
        add_executable(readme_${name}_${variant} ${source})
      endif()
      target_link_libraries(readme_${name}_${variant} PRIVATE tazel::tazel)
      set_target_properties(readme_${name}_${variant} PROPERTIES
        ${std_property} ${standard} ${std_property}_REQUIRED ON C_EXTENSIONS OFF CXX_EXTENSIONS OFF)
      target_compile_options(readme_${name}_${variant} PRIVATE -Wall -Wextra -pedantic $<$<BOOL:${TAZEL_WERROR}>:-Werror>)
    endforeach()
    if(NOT has_main EQUAL -1)
      set(pending_program ${name})
      set(${name}_variants ${variants})
      math(EXPR readme_programs "${readme_programs} + 1")
    endif()
  endforeach()
  if(readme_programs EQUAL 0)
    message(FATAL_ERROR "${readme_name}: found no C program to build (${block_index} code blocks)")
  endif()
endforeach()
