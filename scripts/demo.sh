#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds everything and runs the main job: qorxml over the sample files
# (check, the report in words, format, repair, an encrypt/decrypt round
# trip), then the example host tour. Exits with the round trip's outcome.
#   QORXML, TOUR  programs to run instead of the ones built here (no build)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
if [ -z "${QORXML:-}" ]; then
  BUILD_DIR=$build bash "$root/scripts/build.sh"
fi
qorxml=${QORXML:-$build/tools/qorxml}
tour=${TOUR:-$build/examples/tour}
samples=$root/examples/samples
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

# Runs a command after printing it, says its exit status when it is not 0,
# and returns that status.
show() {
  printf '\n$ %s\n' "$*"
  local status=0
  "$@" || status=$?
  if [ "$status" -ne 0 ]; then echo "(exit status $status)"; fi
  return "$status"
}
cd "$samples"
for f in library-utf8.xml library-utf16.xml catalog-cp1251.xml; do
  show "$qorxml" check "$f"
done
# The records on standard output, then the same in words on standard error.
show "$qorxml" check --explain broken.xml 2>&1 || true
show "$qorxml" format catalog-cp1251.xml
show "$qorxml" repair broken.xml - || true
show "$qorxml" encrypt --key-file demo.key library-utf8.xml "$out/library.hex"
printf '\n(first 64 characters of the encrypted form) %s\n' "$(head -c 64 "$out/library.hex")"
show "$qorxml" decrypt --key-file demo.key "$out/library.hex" "$out/library.xml"
if show "$qorxml" equal library-utf8.xml "$out/library.xml"; then
  echo "round trip: equal"
  round_trip=0
else
  echo "round trip: NOT equal"
  round_trip=1
fi
printf '\n$ %s\n' "$tour"
"$tour"
exit "$round_trip"
