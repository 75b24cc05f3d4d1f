#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs the Debian packages the build, the tests and the tools need, and
# only those that are missing (apt-get update runs only when one is).
set -euo pipefail

packages=(
  cmake g++ ninja-build pkg-config binutils xz-utils
  libgtest-dev libgmock-dev googletest
  libcrypto++-dev libicu-dev liblzma-dev
  libcli11-dev
)
# Optional groups, installed only for the scripts that ask for them.
fuzz_packages=(clang libclang-rt-14-dev)  # scripts/fuzz-smoke.sh: libFuzzer
for arg in "$@"; do
  case $arg in
    --fuzz) packages+=("${fuzz_packages[@]}") ;;
    *) packages+=("$arg") ;;
  esac
done

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi
echo "installing: ${missing[*]}"
sudo_cmd=""
if [ "$(id -u)" -ne 0 ]; then sudo_cmd="sudo"; fi
$sudo_cmd apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y -qq --no-install-recommends "${missing[@]}"
