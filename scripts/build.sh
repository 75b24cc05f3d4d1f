#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Configures and builds everything into BUILD_DIR (default: build).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
bash "$root/scripts/install-deps.sh"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=${BUILD_TYPE:-RelWithDebInfo} \
  -DQORXMLOBJ_WERROR=${QORXMLOBJ_WERROR:-OFF} "$@"
cmake --build "$build" -j "$(nproc)"
