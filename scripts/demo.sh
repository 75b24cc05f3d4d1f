#!/usr/bin/env bash
# Builds everything and runs the main job: qorxml over the sample files
# (check, format, an encrypt/decrypt round trip), then the example host tour.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
BUILD_DIR=$build bash "$root/scripts/build.sh"
qorxml=$build/tools/qorxml
samples=$root/examples/samples
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

show() { printf '\n$ %s\n' "$*"; "$@" || echo "(exit status $?)"; }
cd "$samples"
for f in library-utf8.xml library-utf16.xml catalog-cp1251.xml broken.xml; do
  show "$qorxml" check "$f"
done
show "$qorxml" format catalog-cp1251.xml
show "$qorxml" encrypt --key-file demo.key library-utf8.xml "$out/library.hex"
printf '\n(first 64 characters of the encrypted form) %s\n' "$(head -c 64 "$out/library.hex")"
show "$qorxml" decrypt --key-file demo.key "$out/library.hex" "$out/library.xml"
show "$qorxml" equal library-utf8.xml "$out/library.xml" && echo "round trip: equal"
printf '\n$ %s\n' "$build/examples/tour"
"$build/examples/tour"
