# SPDX-License-Identifier: MIT
# Builds every target of the project with a sanitizer runtime:
#   -DQORXMLOBJ_SANITIZE=address,undefined   memory errors, leaks, undefined behaviour
#   -DQORXMLOBJ_SANITIZE=thread              data races
# Empty (the default) builds without. Any report aborts the program, so a
# test that provokes one fails.
set(QORXMLOBJ_SANITIZE "" CACHE STRING
    "Sanitizers for every target: address,undefined, thread, or empty for none")
set_property(CACHE QORXMLOBJ_SANITIZE PROPERTY STRINGS "" "address,undefined" "thread")

if(QORXMLOBJ_SANITIZE)
  if(MSVC)
    message(FATAL_ERROR "QORXMLOBJ_SANITIZE needs gcc or clang")
  endif()
  if(NOT QORXMLOBJ_SANITIZE MATCHES "^(address,undefined|undefined,address|address|undefined|thread)$")
    message(FATAL_ERROR "QORXMLOBJ_SANITIZE: '${QORXMLOBJ_SANITIZE}' is none of address,undefined / thread")
  endif()
  set(QOR_SANITIZER_FLAGS -fsanitize=${QORXMLOBJ_SANITIZE} -fno-sanitize-recover=all
      -fno-omit-frame-pointer)
  if(QORXMLOBJ_SANITIZE MATCHES "undefined")
    # The dynamic-type check reads the type information of every object the
    # library calls through IQorXMLObject, and a host may build its own
    # elements without any: it would report each such call. Objects that
    # are gone or overwritten are AddressSanitizer's to find.
    list(APPEND QOR_SANITIZER_FLAGS -fno-sanitize=vptr)
  endif()
  add_compile_options(${QOR_SANITIZER_FLAGS})
  add_link_options(${QOR_SANITIZER_FLAGS})

  # clang links the sanitizer runtime into executables only, so the shared
  # library leaves the runtime's symbols for the program to supply, and a
  # link that forbids undefined symbols fails. The check still runs in every
  # plain build.
  function(qor_allow_sanitizer_runtime_symbols)
    if(TARGET QorXmlObj)
      get_target_property(options QorXmlObj LINK_OPTIONS)
      if(options)
        list(REMOVE_ITEM options -Wl,--no-undefined)
        set_property(TARGET QorXmlObj PROPERTY LINK_OPTIONS "${options}")
      endif()
    endif()
  endfunction()

  # The test programs are most of what a sanitizer build compiles, and
  # optimising their assertion-heavy code takes several times longer than
  # running it: they build without optimisation, the library keeps the
  # build type's.
  function(qor_compile_tests_unoptimised)
    get_property(tests DIRECTORY ${PROJECT_SOURCE_DIR}/tests PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target IN LISTS tests)
      get_target_property(type ${target} TYPE)
      if(type STREQUAL "EXECUTABLE")
        target_compile_options(${target} PRIVATE -O0)
      endif()
    endforeach()
  endfunction()

  function(qor_adjust_sanitizer_build)
    qor_allow_sanitizer_runtime_symbols()
    if(QORXMLOBJ_BUILD_TESTS)
      qor_compile_tests_unoptimised()
    endif()
  endfunction()
  cmake_language(DEFER DIRECTORY ${PROJECT_SOURCE_DIR} CALL qor_adjust_sanitizer_build)
endif()

# libFuzzer steers by the coverage of the code under test: with clang, the
# fuzz build instruments every library, not only the fuzz programs.
if(QORXMLOBJ_BUILD_FUZZ AND CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()
