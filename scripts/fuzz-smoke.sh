#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the fuzz targets with clang (libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer over the whole library) and runs each of them:
# first once over its seed corpus and its kept crash inputs, then fuzzing for
# a bounded time. A crash, a leak, a sanitizer report, a slow input or a
# broken invariant fails the script; the input that did it is left under
# the build folder's fuzz-artifacts/<target>/.
#
#   FUZZ_SECONDS     fuzzing time per target (default 30)
#   FUZZ_BUILD_DIR   build folder (default build-fuzz)
#   FUZZ_TARGETS     the targets to run (default: every target built)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${FUZZ_BUILD_DIR:-$root/build-fuzz}
seconds=${FUZZ_SECONDS:-30}

bash "$root/scripts/install-deps.sh" --fuzz

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1" \
  -DQORXMLOBJ_SANITIZE=address,undefined -DQORXMLOBJ_BUILD_FUZZ=ON \
  -DQORXMLOBJ_BUILD_TESTS=OFF -DQORXMLOBJ_BUILD_TOOLS=OFF -DQORXMLOBJ_BUILD_EXAMPLES=OFF
cmake --build "$build" -j "$(nproc)"

targets=${FUZZ_TARGETS:-$(cat "$build/fuzz/fuzz_targets.txt")}
if [ -z "${targets//[[:space:]]/}" ]; then
  echo "fuzz: no target was built" >&2
  exit 1
fi

# Longest input per target: enough for every construct the target reaches
# (a declaration is looked for in a file's first 1024 bytes), short enough
# that each run tries many inputs.
max_len() {
  case $1 in
    fuzz_unescape_convert) echo 1024 ;;
    fuzz_encrypted_hex) echo 2048 ;;
    *) echo 4096 ;;
  esac
}
dictionary() {
  case $1 in
    fuzz_encrypted_hex) ;;
    *) echo "-dict=$root/fuzz/xml.dict" ;;
  esac
}

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1

# Runs one target; its report goes to its log, its verdict to a file, so
# that several targets can run side by side.
fuzz_target() {
  local target=$1
  local program="$build/fuzz/$target"
  local seeds="$root/fuzz/corpus/$target"
  local regressions="$root/fuzz/regressions/$target"
  local work="$build/fuzz-work/$target"
  local artifacts="$build/fuzz-artifacts/$target"
  local log="$build/fuzz-logs/$target.log"
  mkdir -p "$work" "$artifacts" "$(dirname "$log")"
  local inputs=("$seeds")
  if [ -d "$regressions" ]; then inputs+=("$regressions"); fi

  if ! "$program" -runs=0 -timeout=10 -rss_limit_mb=2048 "${inputs[@]}" >"$log.replay" 2>&1; then
    { echo "== $target: replaying ${inputs[*]#$root/} failed"; tail -n 40 "$log.replay"; } >"$log.verdict"
    return 1
  fi
  # New inputs go into the work folder (the first one named), never into
  # the committed seeds.
  local dict
  dict=$(dictionary "$target")
  if "$program" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
       -max_len="$(max_len "$target")" ${dict:+"$dict"} -print_final_stats=1 \
       -artifact_prefix="$artifacts/" "$work" "${inputs[@]}" >"$log" 2>&1; then
    { echo -n "== $target: replayed ${inputs[*]#$root/}, fuzzed ${seconds}s: "
      grep -E "^stat::(number_of_executed_units|new_units_added)" "$log" | tr -s ' \n' ' ' || true
      echo; } >"$log.verdict"
    return 0
  fi
  { echo "== $target: fuzzing failed"; tail -n 60 "$log"
    echo "fuzz: the input is in $artifacts/"
    echo "      keep it as fuzz/regressions/$target/<name> once the fault is fixed"; } >"$log.verdict"
  return 1
}

# One target per core at a time: each fuzzes for its full time on a core of
# its own, and the whole run takes the time of a few targets.
echo "== fuzzing each of: $(echo $targets) for ${seconds}s, $(nproc) at a time"
pids=()
names=()
for target in $targets; do
  while [ "$(jobs -rp | wc -l)" -ge "$(nproc)" ]; do wait -n || true; done
  fuzz_target "$target" &
  pids+=($!)
  names+=("$target")
done
failed=()
for i in "${!pids[@]}"; do
  if ! wait "${pids[$i]}"; then failed+=("${names[$i]}"); fi
  cat "$build/fuzz-logs/${names[$i]}.log.verdict"
done

if [ ${#failed[@]} -ne 0 ]; then
  echo "fuzz: failed: ${failed[*]}" >&2
  exit 1
fi
echo "fuzz: every target clean"
