#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Cross-builds Crypto++ for 64-bit Windows as a static library, from the
# distribution's own source package (the version the Linux build links), into
# a folder of the build tree:
#   scripts/build-cryptopp-mingw.sh OUT_DIR
# leaves OUT_DIR/include/cryptopp/*.h and OUT_DIR/lib/libcryptopp.a. A second
# run with the library in place does nothing.
set -euo pipefail
out=${1:?usage: build-cryptopp-mingw.sh OUT_DIR}
mkdir -p "$out"
out=$(cd "$out" && pwd)
if [ -f "$out/lib/libcryptopp.a" ] && [ -f "$out/include/cryptopp/aes.h" ]; then
  exit 0
fi

sudo_cmd=""
if [ "$(id -u)" -ne 0 ]; then sudo_cmd="sudo"; fi

# apt-get source needs a deb-src entry. Mirror the deb entries of this
# release (its own suite and the -updates/-security ones), options and
# Signed-By included, so the source version is the binary packages' one.
if ! apt-cache showsrc libcrypto++ 2>/dev/null | grep -q '^Package:'; then
  . /etc/os-release
  codename=${VERSION_CODENAME:?no VERSION_CODENAME in /etc/os-release}
  target=/etc/apt/sources.list.d/qorxmlobj-deb-src
  $sudo_cmd rm -f "$target.sources" "$target.list"
  deb822=$(mktemp) oneline=$(mktemp)
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] && [ "$f" != "$target.sources" ] || continue
    awk -v c="$codename" '
      function flush() {
        if (n && deb && rel) { for (i = 1; i <= n; i++) print lines[i]; print "" }
        n = 0; deb = 0; rel = 0
      }
      /^[ \t]*$/ { flush(); next }
      /^#/ { next }
      /^Types:/ { deb = ($0 ~ /[ \t]deb([ \t]|$)/); lines[++n] = "Types: deb-src"; next }
      /^Suites:/ { for (i = 2; i <= NF; i++) if ($i == c || index($i, c "-") == 1) rel = 1 }
      { lines[++n] = $0 }
      END { flush() }' "$f" >>"$deb822"
  done
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -f "$f" ] && [ "$f" != "$target.list" ] || continue
    # "deb [options] URI suite components..."
    awk -v c="$codename" '$1 == "deb" {
        s = 3
        if ($2 ~ /^\[/) for (s = 2; s <= NF && $s !~ /\]$/; s++) {}
        if ($2 ~ /^\[/) s += 2
        if ($s == c || index($s, c "-") == 1) { sub(/^deb/, "deb-src"); print }
      }' "$f" >>"$oneline"
  done
  if [ ! -s "$deb822" ] && [ ! -s "$oneline" ]; then
    echo "no deb entries for $codename to mirror as deb-src" >&2
    exit 1
  fi
  echo "adding deb-src entries for $codename"
  if [ -s "$deb822" ]; then $sudo_cmd cp "$deb822" "$target.sources"; fi
  if [ -s "$oneline" ]; then $sudo_cmd cp "$oneline" "$target.list"; fi
  $sudo_cmd chmod 644 "$target".* 2>/dev/null || true
  rm -f "$deb822" "$oneline"
  $sudo_cmd apt-get update -qq
fi

work="$out/src"
rm -rf "$work"
mkdir -p "$work"
# As root, apt hands the download to its _apt user, which cannot write into
# a build folder; it then downloads as root anyway, with a warning.
sandbox=()
if [ "$(id -u)" -eq 0 ]; then sandbox=(-o APT::Sandbox::User=root); fi
(cd "$work" && apt-get source -qq "${sandbox[@]}" libcrypto++ >/dev/null)
src=$(find "$work" -mindepth 1 -maxdepth 1 -type d | head -n 1)
[ -f "$src/GNUmakefile-cross" ] || { echo "no GNUmakefile-cross in $src" >&2; exit 1; }

# The library alone (no test program), optimised, no debug information.
jobs=${JOBS:-$(nproc)}
make -C "$src" -f GNUmakefile-cross -j "$jobs" static \
  CXX=x86_64-w64-mingw32-g++-posix AR=x86_64-w64-mingw32-ar \
  RANLIB=x86_64-w64-mingw32-ranlib \
  CXXFLAGS="-DNDEBUG -O2" >"$work/build.log" 2>&1 ||
  { tail -n 40 "$work/build.log" >&2; exit 1; }

mkdir -p "$out/include/cryptopp" "$out/lib"
cp "$src"/*.h "$out/include/cryptopp/"
# Debian installs the headers as crypto++/ with cryptopp/ beside it: both work.
ln -sfn cryptopp "$out/include/crypto++"
cp "$src/libcryptopp.a" "$out/lib/libcryptopp.a"
rm -rf "$work"
echo "Crypto++ for Windows: $out/lib/libcryptopp.a"
