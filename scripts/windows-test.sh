#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Cross-builds the 64-bit Windows DLL and the test suite with MinGW-w64 and
# runs every test under Wine, in a fresh Wine prefix that is removed again.
#   BUILD_DIR   build folder (default: build-windows)
#   QORXMLOBJ_WERROR=ON  warnings as errors
#   JOBS        parallel jobs (default: the number of cores)
# Extra arguments go to the cmake configure step.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build-windows}
jobs=${JOBS:-$(nproc)}

bash "$root/scripts/install-deps.sh" g++-mingw-w64-x86-64 wine wine64 dpkg-dev

# Crypto++ for Windows, from the distribution's source package, kept in the
# build folder (a second run reuses it).
start=$SECONDS
JOBS=$jobs bash "$root/scripts/build-cryptopp-mingw.sh" "$build/cryptopp"
echo "windows: Crypto++ ready after $((SECONDS - start)) s"

cmake -S "$root" -B "$build" -G Ninja \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" \
  -DCMAKE_BUILD_TYPE="${BUILD_TYPE:-RelWithDebInfo}" \
  -DQORXMLOBJ_CRYPTOPP_ROOT="$build/cryptopp" \
  -DQORXMLOBJ_WERROR="${QORXMLOBJ_WERROR:-OFF}" "$@"
cmake --build "$build" -j "$jobs"
echo "windows: built after $((SECONDS - start)) s"

# A Wine prefix of its own, with no display, no Mono and no Gecko (whose
# install prompts would wait for a user), and no debug chatter but Wine's
# errors: a program that Wine cannot start then says why instead of ending
# with no output.
wine_home=$(mktemp -d "${TMPDIR:-/tmp}/qorxmlobj-wine.XXXXXX")
export WINEPREFIX="$wine_home/prefix"
export WINEDEBUG=-all,err+all
export WINEDLLOVERRIDES="mscoree,mshtml="
export WINEARCH=win64
# The C locale: Wine then takes English (United States) and its ANSI code
# page 1252, the platform values the tests expect.
export LANG=C.UTF-8
unset LC_ALL DISPLAY WAYLAND_DISPLAY
stop_wine() {
  wineserver -k >/dev/null 2>&1 || true
  wineserver -w >/dev/null 2>&1 || true
  rm -rf "$wine_home"
}
trap stop_wine EXIT

# One server for the whole run: by default it ends 3 s after its last
# client, and a test program that starts just then loses its connection
# ("wine client error ... Connection reset by peer").
mkdir -p "$WINEPREFIX"
wineserver --persistent

# Wine maps its fixed areas (the shared user data at 0x7ffe0000 among them)
# after the program's heap is placed, and address-space randomisation puts
# that heap anywhere in the gigabyte above wine's loader: about one start
# in several thousand found it in the way and ended at once ("failed to map
# the shared user data"). Every Wine program here starts without
# randomisation (ctest's children inherit it), its heap right above the
# loader.
fixed_layout=()
if command -v setarch >/dev/null && setarch "$(uname -m)" -R true 2>/dev/null; then
  fixed_layout=(setarch "$(uname -m)" -R)
fi
"${fixed_layout[@]}" timeout 300 wineboot --init </dev/null >"$wine_home/wineboot.log" 2>&1 ||
  { cat "$wine_home/wineboot.log" >&2; echo "windows: wineboot failed" >&2; exit 1; }
echo "windows: Wine prefix ready after $((SECONDS - start)) s"

# The test programs, the example host program among them, run through wine
# (CMAKE_CROSSCOMPILING_EMULATOR of the toolchain), GoogleTest's discovery
# included. ctest's summary stays the last thing printed.
"${fixed_layout[@]}" ctest --test-dir "$build" --output-on-failure -j "$jobs" </dev/null
