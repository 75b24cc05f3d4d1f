# SPDX-License-Identifier: MIT
# Installs the built library into a scratch prefix and uses it as a new user
# would: runs the installed tool, builds a small host program against the
# install with find_package, with pkg-config through CMake and with the
# pkg-config line the documentation shows, and runs each with an empty
# environment (no LD_LIBRARY_PATH). Then moves the whole prefix and runs the
# tool and pkg-config from the new place.
#   cmake -DSOURCE_DIR=... -DBUILD_DIR=... -DWORK_DIR=... -DGENERATOR=...
#         [-DTOOL=ON] -P consumer_test.cmake
# A host built with a sanitizer takes the same CXX, CXXFLAGS and LDFLAGS
# from the environment.
function(run what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${what} failed (${rc}):\n${out}${err}")
  endif()
  set(run_output "${out}" PARENT_SCOPE)
endfunction()

file(REMOVE_RECURSE ${WORK_DIR})
set(prefix ${WORK_DIR}/prefix)
run("install" ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})
file(GLOB pc_file ${prefix}/lib*/pkgconfig/qorxmlobj.pc)
if(NOT pc_file)
  message(FATAL_ERROR "no qorxmlobj.pc installed under ${prefix}")
endif()
get_filename_component(pc_dir ${pc_file} DIRECTORY)
set(ENV{PKG_CONFIG_PATH} ${pc_dir})

run("pkg-config" pkg-config --cflags --libs qorxmlobj)
string(STRIP "${run_output}" flags)
if(NOT flags STREQUAL "-I${prefix}/include -L${prefix}/lib -lQorXmlObj"
   AND NOT flags STREQUAL "-I${prefix}/include -L${prefix}/lib64 -lQorXmlObj")
  message(FATAL_ERROR "pkg-config gives '${flags}', not the plain paths of ${prefix}")
endif()

if(TOOL)
  run("the installed qorxml, empty environment" env -i ${prefix}/bin/qorxml --version)
  run("qorxml check, empty environment"
      env -i ${prefix}/bin/qorxml check ${SOURCE_DIR}/examples/samples/library-utf8.xml)
endif()

run("configuring the consumer" ${CMAKE_COMMAND} -S ${SOURCE_DIR}/tests/package/consumer
    -B ${WORK_DIR}/build -G ${GENERATOR} -DCMAKE_PREFIX_PATH=${prefix})
run("building the consumer" ${CMAKE_COMMAND} --build ${WORK_DIR}/build)

# The documented line: flags from pkg-config and a run path to its libdir.
set(cxx c++)
if(DEFINED ENV{CXX})
  set(cxx $ENV{CXX})
endif()
run("pkg-config --modversion" pkg-config --modversion qorxmlobj)
string(STRIP "${run_output}" version)
run("compiling with the pkg-config line" sh -c
    "${cxx} -std=c++17 $ENV{CXXFLAGS} '-DQOR_EXPECTED_VERSION=\"${version}\"' \
     ${SOURCE_DIR}/tests/package/consumer/main.cpp -o ${WORK_DIR}/consumer_cli \
     $(pkg-config --cflags --libs qorxmlobj) -Wl,-rpath,$(pkg-config --variable=libdir qorxmlobj) \
     $ENV{LDFLAGS}")

foreach(program build/consumer build/consumer_pc consumer_cli)
  run("${program}, empty environment" env -i ${WORK_DIR}/${program})
endforeach()

# The prefix is relocatable: the tool finds the library by a relative run
# path, the CMake package its files from where it lies, and pkg-config its
# prefix with --define-prefix.
set(moved ${WORK_DIR}/moved)
file(RENAME ${prefix} ${moved})
string(REPLACE ${prefix} ${moved} moved_pc_dir ${pc_dir})
set(ENV{PKG_CONFIG_PATH} ${moved_pc_dir})
run("pkg-config --define-prefix" pkg-config --define-prefix --cflags qorxmlobj)
string(STRIP "${run_output}" flags)
if(NOT flags STREQUAL "-I${moved}/include")
  message(FATAL_ERROR "pkg-config --define-prefix gives '${flags}' for the moved prefix")
endif()
if(TOOL)
  run("qorxml from the moved prefix, empty environment" env -i ${moved}/bin/qorxml --version)
endif()
