# SPDX-License-Identifier: MIT
# The API reference, from the public header's own comments:
#   cmake --build build --target docs     ->  build/docs/api/html/index.html
# With QORXMLOBJ_WERROR every Doxygen warning (a slot, parameter or return
# value left undocumented, a broken command) fails the target, so the
# reference cannot fall behind the header.
find_package(Doxygen QUIET)
if(NOT DOXYGEN_FOUND)
  message(STATUS "Doxygen not found: no API reference target (docs)")
  return()
endif()
set(DOXYGEN_PROJECT_NAME QorXmlObj)
set(DOXYGEN_PROJECT_NUMBER ${PROJECT_VERSION})
set(DOXYGEN_PROJECT_BRIEF "${PROJECT_DESCRIPTION}")
set(DOXYGEN_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/docs/api)
set(DOXYGEN_GENERATE_LATEX NO)
set(DOXYGEN_QUIET YES)
set(DOXYGEN_EXTRACT_ALL NO)
set(DOXYGEN_WARN_IF_UNDOCUMENTED YES)
set(DOXYGEN_WARN_IF_DOC_ERROR YES)
set(DOXYGEN_WARN_NO_PARAMDOC YES)
set(DOXYGEN_WARN_IF_INCOMPLETE_DOC YES)
if(QORXMLOBJ_WERROR)
  set(DOXYGEN_WARN_AS_ERROR FAIL_ON_WARNINGS)
endif()
set(DOXYGEN_FULL_PATH_NAMES NO)
set(DOXYGEN_SORT_MEMBER_DOCS NO)
set(DOXYGEN_ENABLE_PREPROCESSING YES)
set(DOXYGEN_PREDEFINED "QORXMLOBJ_API=")
doxygen_add_docs(docs ${PROJECT_SOURCE_DIR}/interface/QorXmlObj.h
  WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
  COMMENT "API reference into ${PROJECT_BINARY_DIR}/docs/api/html")
