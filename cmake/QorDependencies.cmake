# Third-party packages, all from the distribution (scripts/install-deps.sh).
find_package(PkgConfig REQUIRED)
pkg_check_modules(CRYPTOPP REQUIRED IMPORTED_TARGET libcrypto++)
if(NOT WIN32)
  # ICU supplies the tables of the code pages that the recorded Windows
  # reference does not cover.
  pkg_check_modules(ICU REQUIRED IMPORTED_TARGET icu-uc)
endif()
find_package(Threads REQUIRED)
