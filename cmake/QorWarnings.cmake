# SPDX-License-Identifier: MIT
# Strict warnings for the library's own targets.
function(qor_set_warnings target)
  if(MSVC)
    target_compile_options(${target} PRIVATE /W4)
    if(QORXMLOBJ_WERROR)
      target_compile_options(${target} PRIVATE /WX)
    endif()
  else()
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic
                           -Wshadow -Wnon-virtual-dtor -Wcast-align
                           -Woverloaded-virtual)
    if(QORXMLOBJ_WERROR)
      target_compile_options(${target} PRIVATE -Werror)
    endif()
  endif()
endfunction()

# A static library for one source folder: its sources, the project root on
# the include path, hidden symbols, strict warnings.
function(qor_module target)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPENDS" ${ARGN})
  add_library(${target} STATIC ${ARG_SOURCES})
  # Includes name their folder ("engine/xml_doc.h"); which folder may
  # include which is kept by scripts/check-layers.py.
  target_include_directories(${target} PUBLIC $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}>)
  target_link_libraries(${target} PUBLIC ${ARG_DEPENDS})
  qor_set_warnings(${target})
endfunction()
