#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the packages and uses them as a new user would.
#
# Linux: a Release build for the prefix /usr, packed by cpack as a .deb. The
# .deb is unpacked into a scratch root (dpkg -x), its files are checked, the
# tool runs from there and a host program is built against it with CMake,
# with pkg-config through CMake and with the documented pkg-config line,
# each run with an empty environment.
#
# Windows (only with WINDOWS_BUILD_DIR, a build made by
# scripts/windows-test.sh): cpack's zip of that build, its files checked,
# the DLL checked for its debug link, and a MinGW host built against the
# unpacked CMake package.
#
#   PACKAGE_BUILD_DIR   Linux build folder (default build-package); an
#                       existing Release build is reused
#   WINDOWS_BUILD_DIR   Windows build folder (default: no Windows package)
#   PACKAGE_OUT         where the packages go (default PACKAGE_BUILD_DIR/packages)
#   QORXMLOBJ_WERROR=ON warnings as errors in the Linux build
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${PACKAGE_BUILD_DIR:-$root/build-package}
out=${PACKAGE_OUT:-$build/packages}
jobs=${JOBS:-$(nproc)}

# dpkg-shlibdeps for the dependencies, help2man for the manual page.
bash "$root/scripts/install-deps.sh" dpkg-dev help2man

fail() { echo "package: $*" >&2; exit 1; }
# grep -q stops reading at the first match, and under pipefail the writer's
# SIGPIPE would then fail the pipeline: the whole input is read instead.
has() { grep "$@" > /dev/null; }
need_files() {  # need_files DIR FILE...
  local dir=$1 f
  shift
  for f in "$@"; do
    [ -e "$dir/$f" ] || fail "$f is missing from the package"
  done
}

# -- Debian package --------------------------------------------------------
# A build folder of its own needs no tests; one that exists keeps its
# settings (CI reuses its Release build).
parts=()
if [ ! -f "$build/CMakeCache.txt" ]; then
  parts=(-DQORXMLOBJ_BUILD_TESTS=OFF -DQORXMLOBJ_BUILD_EXAMPLES=OFF)
fi
if [ -n "${QORXMLOBJ_WERROR:-}" ]; then parts+=(-DQORXMLOBJ_WERROR="$QORXMLOBJ_WERROR"); fi
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release "${parts[@]}" \
  -DCMAKE_INSTALL_PREFIX=/usr >/dev/null
cmake --build "$build" -j "$jobs"
rm -rf "$out"
mkdir -p "$out"
(cd "$build" && cpack -G DEB -B "$out" >/dev/null)
deb=$(ls "$out"/qorxmlobj_*.deb)
echo "package: $deb"
dpkg-deb --info "$deb" | sed -n '/Package:/,$p'
dpkg-deb -f "$deb" Depends | has 'libcrypto++' || fail "the .deb does not depend on Crypto++"

scratch=$(mktemp -d "${TMPDIR:-/tmp}/qorxmlobj-deb.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
sysroot=$scratch/root
dpkg -x "$deb" "$sysroot"
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH 2>/dev/null || gcc -print-multiarch)
libdir=usr/lib/$multiarch
need_files "$sysroot" usr/bin/qorxml usr/include/QorXmlObj.h \
  "$libdir/libQorXmlObj.so" "$libdir/libQorXmlObj.so.1" \
  "$libdir/cmake/QorXmlObj/QorXmlObjConfig.cmake" \
  "$libdir/cmake/QorXmlObj/QorXmlObjConfigVersion.cmake" \
  "$libdir/pkgconfig/qorxmlobj.pc" \
  usr/share/man/man1/qorxml.1.gz usr/share/doc/qorxmlobj/copyright
zcat "$sysroot/usr/share/man/man1/qorxml.1.gz" | has '^\.TH QORXML' ||
  fail "qorxml.1.gz is no manual page"
grep -q '^License: MIT' "$sysroot/usr/share/doc/qorxmlobj/copyright" ||
  fail "the copyright file names no licence"
if readelf -S "$sysroot/$libdir/libQorXmlObj.so.1" | has -E '\.symtab|\.debug_info'; then
  fail "the library in the .deb is not stripped"
fi

# The tool finds the library in the unpacked root by its relative run path.
env -i "$sysroot/usr/bin/qorxml" --version
env -i "$sysroot/usr/bin/qorxml" check "$root/examples/samples/library-utf8.xml" >/dev/null

# Hosts: the CMake package is relocatable, pkg-config sees the root as a
# sysroot.
export PKG_CONFIG_SYSROOT_DIR=$sysroot
export PKG_CONFIG_LIBDIR=$sysroot/$libdir/pkgconfig
unset PKG_CONFIG_PATH
cmake -S "$root/tests/package/consumer" -B "$scratch/host" -G Ninja \
  -DCMAKE_PREFIX_PATH="$sysroot/usr" >/dev/null
cmake --build "$scratch/host" >/dev/null
version=$(pkg-config --modversion qorxmlobj)
c++ -std=c++17 "-DQOR_EXPECTED_VERSION=\"$version\"" "$root/tests/package/consumer/main.cpp" \
  -o "$scratch/host/consumer_cli" $(pkg-config --cflags --libs qorxmlobj) \
  -Wl,-rpath,"$sysroot/$libdir"
for program in consumer consumer_pc consumer_cli; do
  env -i "$scratch/host/$program" || fail "$program built against the .deb failed ($?)"
done
unset PKG_CONFIG_SYSROOT_DIR PKG_CONFIG_LIBDIR
echo "package: the .deb installs, its tool runs and hosts build against it"

# -- Windows zip -----------------------------------------------------------
if [ -n "${WINDOWS_BUILD_DIR:-}" ]; then
  win=$WINDOWS_BUILD_DIR
  [ -f "$win/CPackConfig.cmake" ] || fail "$win is no configured build"
  cmake --build "$win" -j "$jobs" >/dev/null
  (cd "$win" && cpack -G ZIP -B "$out" >/dev/null)
  zip=$(ls "$out"/QorXmlObj-*-win64.zip)
  echo "package: $zip"
  unpacked=$scratch/zip
  mkdir -p "$unpacked"
  (cd "$unpacked" && cmake -E tar xf "$zip")
  top=$(ls -d "$unpacked"/QorXmlObj-*-win64)
  need_files "$top" bin/QorXmlObj.dll bin/QorXmlObj.dll.debug bin/qorxml.exe \
    lib/QorXmlObj.dll.a lib/QorXmlObj.lib lib/QorXmlObj.def include/QorXmlObj.h \
    lib/cmake/QorXmlObj/QorXmlObjConfig.cmake lib/pkgconfig/qorxmlobj.pc \
    share/doc/QorXmlObj/LICENSE share/doc/QorXmlObj/CHANGELOG.md \
    share/doc/QorXmlObj/third-party/libcrypto++8.copyright \
    share/doc/QorXmlObj/third-party/mingw-w64-x86-64-dev.copyright
  objdump=x86_64-w64-mingw32-objdump
  sections=$($objdump -h "$top/bin/QorXmlObj.dll")
  grep -q gnu_debuglink <<<"$sections" || fail "the DLL has no debug link"
  if grep -q '\.debug_info' <<<"$sections"; then fail "the DLL still carries DWARF sections"; fi
  $objdump -h "$top/bin/QorXmlObj.dll.debug" | has '\.debug_info' ||
    fail "QorXmlObj.dll.debug holds no debug information"
  ls -l "$top/bin/QorXmlObj.dll" "$top/bin/QorXmlObj.dll.debug" | awk '{print "package:", $5, $NF}'

  # A Windows host against the unpacked CMake package.
  cmake -S "$root/tests/package/consumer" -B "$scratch/win-host" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" \
    -DQorXmlObj_DIR="$top/lib/cmake/QorXmlObj" -DQOR_CONSUMER_CMAKE_ONLY=ON >/dev/null
  cmake --build "$scratch/win-host" --target consumer >/dev/null
  $objdump -p "$scratch/win-host/consumer.exe" | has 'DLL Name: QorXmlObj.dll' ||
    fail "the Windows host does not import QorXmlObj.dll"
  echo "package: the zip holds the DLL, its debug file, import libraries, header, CMake package and qorxml.exe"
fi
