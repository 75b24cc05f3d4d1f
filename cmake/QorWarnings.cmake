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
  if(NOT ARG_SOURCES)
    # A folder whose sources are still to come builds as an empty library.
    set(ARG_SOURCES ${CMAKE_CURRENT_BINARY_DIR}/${target}_empty.cpp)
    file(WRITE ${ARG_SOURCES} "")
  endif()
  add_library(${target} STATIC ${ARG_SOURCES})
  target_include_directories(${target} PUBLIC
    $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}>
    $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/interface>)
  target_link_libraries(${target} PUBLIC ${ARG_DEPENDS})
  qor_set_warnings(${target})
endfunction()
