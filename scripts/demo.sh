#!/usr/bin/env bash
# Builds everything and runs the main job: the example host program.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
BUILD_DIR=$build bash "$root/scripts/build.sh"
"$build/examples/tour"
