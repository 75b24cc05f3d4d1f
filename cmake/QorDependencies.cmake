# SPDX-License-Identifier: MIT
# Third-party packages, all from the distribution (scripts/install-deps.sh).
if(NOT WIN32)
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(CRYPTOPP REQUIRED IMPORTED_TARGET libcrypto++)
  # ICU supplies the tables of the code pages that the recorded Windows
  # reference does not cover.
  pkg_check_modules(ICU REQUIRED IMPORTED_TARGET icu-uc)
else()
  # Windows has no pkg-config module for Crypto++: take a static build from
  # QORXMLOBJ_CRYPTOPP_ROOT (include/cryptopp/*.h, lib/), as
  # scripts/build-cryptopp-mingw.sh leaves it, or from the search path. The
  # imported target has the name the pkg-config module gives it elsewhere,
  # so the folders link it the same way on every platform.
  set(QORXMLOBJ_CRYPTOPP_ROOT "" CACHE PATH "Folder of a Crypto++ build for Windows")
  if(QORXMLOBJ_CRYPTOPP_ROOT)
    set(qor_cryptopp_hints HINTS ${QORXMLOBJ_CRYPTOPP_ROOT} NO_CMAKE_FIND_ROOT_PATH)
  endif()
  find_path(QOR_CRYPTOPP_INCLUDE_DIR cryptopp/aes.h
            ${qor_cryptopp_hints} PATH_SUFFIXES include)
  find_library(QOR_CRYPTOPP_LIBRARY NAMES cryptopp cryptlib crypto++
               ${qor_cryptopp_hints} PATH_SUFFIXES lib)
  if(NOT QOR_CRYPTOPP_INCLUDE_DIR OR NOT QOR_CRYPTOPP_LIBRARY)
    message(FATAL_ERROR "Crypto++ for Windows not found: set QORXMLOBJ_CRYPTOPP_ROOT "
                        "(scripts/build-cryptopp-mingw.sh builds one)")
  endif()
  add_library(PkgConfig::CRYPTOPP STATIC IMPORTED)
  set_target_properties(PkgConfig::CRYPTOPP PROPERTIES
    IMPORTED_LOCATION ${QOR_CRYPTOPP_LIBRARY}
    INTERFACE_INCLUDE_DIRECTORIES ${QOR_CRYPTOPP_INCLUDE_DIR})
endif()
find_package(Threads REQUIRED)

# A cross build finds no GoogleTest for its target: it builds one from the
# sources of Debian's googletest package.
set(QORXMLOBJ_GTEST_SOURCE_DIR "" CACHE PATH
    "GoogleTest sources to build the tests with (default: an installed GoogleTest)")
if(CMAKE_CROSSCOMPILING AND NOT QORXMLOBJ_GTEST_SOURCE_DIR AND EXISTS /usr/src/googletest)
  set(QORXMLOBJ_GTEST_SOURCE_DIR /usr/src/googletest)
endif()
if(QORXMLOBJ_BUILD_TESTS AND QORXMLOBJ_GTEST_SOURCE_DIR)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
  add_subdirectory(${QORXMLOBJ_GTEST_SOURCE_DIR} ${PROJECT_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
endif()

# CLI11, header-only, parses the qorxml tool's command line. A cross build
# takes the same headers from the build machine: only their CLI/ folder is
# put on the include path (through a link in the build folder), never the
# rest of the build machine's /usr/include.
if(QORXMLOBJ_BUILD_TOOLS)
  find_path(QOR_CLI11_INCLUDE_DIR CLI/CLI.hpp HINTS /usr/include NO_CMAKE_FIND_ROOT_PATH)
  if(NOT QOR_CLI11_INCLUDE_DIR)
    message(FATAL_ERROR "CLI11 not found (Debian: libcli11-dev; scripts/install-deps.sh installs it)")
  endif()
  set(qor_cli11_dir ${PROJECT_BINARY_DIR}/cli11-include)
  if(NOT EXISTS ${qor_cli11_dir}/CLI/CLI.hpp)
    file(MAKE_DIRECTORY ${qor_cli11_dir})
    file(CREATE_LINK ${QOR_CLI11_INCLUDE_DIR}/CLI ${qor_cli11_dir}/CLI SYMBOLIC COPY_ON_ERROR)
  endif()
  add_library(qor_cli11 INTERFACE)
  target_include_directories(qor_cli11 SYSTEM INTERFACE ${qor_cli11_dir})
endif()
