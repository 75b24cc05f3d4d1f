# SPDX-License-Identifier: MIT
# Packages from an installed build (scripts/package.sh runs these):
#   cpack          in a Linux build: qorxmlobj_<version>_<arch>.deb
#   cpack          in a Windows build: QorXmlObj-<version>-win64.zip
# A Debian package is best built with -DCMAKE_INSTALL_PREFIX=/usr, so that
# the library lands in the multiarch folder the paths are made for.

# The licence goes with every install; the Debian package's copyright file
# is the same text in Debian's machine-readable form.
if(WIN32)
  install(FILES ${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_SOURCE_DIR}/CHANGELOG.md
          DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/QorXmlObj)
  # The MinGW DLL and tool carry Crypto++, the C++ runtime and winpthreads
  # linked in: a cross build on Debian ships their copyright files along.
  foreach(qor_part IN ITEMS libcrypto++8 gcc-mingw-w64-base mingw-w64-x86-64-dev)
    if(MINGW AND CMAKE_CROSSCOMPILING AND EXISTS /usr/share/doc/${qor_part}/copyright)
      install(FILES /usr/share/doc/${qor_part}/copyright RENAME ${qor_part}.copyright
              DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/QorXmlObj/third-party)
    endif()
  endforeach()
else()
  file(READ ${PROJECT_SOURCE_DIR}/LICENSE qor_license)
  # Debian's form: the text indented by one space, an empty line as " .".
  string(REGEX REPLACE "\n$" "" qor_license "${qor_license}")
  string(REPLACE "\n\n" "\n.\n" qor_license "${qor_license}")
  string(REPLACE "\n" "\n " QOR_LICENSE_TEXT " ${qor_license}")
  configure_file(${PROJECT_SOURCE_DIR}/cmake/debian-copyright.in
                 ${PROJECT_BINARY_DIR}/copyright @ONLY)
  install(FILES ${PROJECT_BINARY_DIR}/copyright
          DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/qorxmlobj)
endif()

# qorxml's manual page, made from its --help and --version by help2man.
# It needs to run the tool, so a cross build has none.
if(TARGET qorxml AND NOT CMAKE_CROSSCOMPILING AND NOT WIN32)
  find_program(QOR_HELP2MAN help2man)
  if(QOR_HELP2MAN)
    set(qor_man ${PROJECT_BINARY_DIR}/man/qorxml.1)
    add_custom_command(OUTPUT ${qor_man}.gz
      COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/man
      COMMAND ${QOR_HELP2MAN} --no-info --section=1
              "--name=check, convert, compare and encrypt XML files with QorXmlObj"
              --include=${PROJECT_SOURCE_DIR}/cmake/qorxml.h2m
              --output=${qor_man} $<TARGET_FILE:qorxml>
      COMMAND gzip -9nf ${qor_man}
      DEPENDS qorxml ${PROJECT_SOURCE_DIR}/cmake/qorxml.h2m
      VERBATIM)
    add_custom_target(qorxml_man ALL DEPENDS ${qor_man}.gz)
    install(FILES ${qor_man}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  else()
    message(STATUS "help2man not found: no manual page for qorxml")
  endif()
endif()

set(CPACK_PACKAGE_NAME qorxmlobj)
set(CPACK_PACKAGE_VENDOR "The QorXmlObj developers")
set(CPACK_PACKAGE_CONTACT "The QorXmlObj developers")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGE_CHECKSUM SHA256)
set(CPACK_STRIP_FILES ON)
if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME QorXmlObj-${PROJECT_VERSION}-win64)
  # Unpacks into a folder of its own name.
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
else()
  set(CPACK_GENERATOR DEB)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION libs)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  # The first line of the package's description is the summary above.
  set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
"An object model for configuration and data documents: element trees with
names, attributes in name order and ordered children, loaded from and saved
to XML files in UTF-8, UTF-16 and the Windows code pages, and an encrypted
form of a tree. The parser repairs and records every fault.

This package holds the shared library, its header, CMake package and
pkg-config file, and the qorxml tool.")
endif()
include(CPack)
