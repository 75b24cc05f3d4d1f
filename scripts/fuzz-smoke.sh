#!/usr/bin/env bash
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

failed=()
for target in $targets; do
  program="$build/fuzz/$target"
  seeds="$root/fuzz/corpus/$target"
  regressions="$root/fuzz/regressions/$target"
  work="$build/fuzz-work/$target"
  artifacts="$build/fuzz-artifacts/$target"
  log="$build/fuzz-logs/$target.log"
  mkdir -p "$work" "$artifacts" "$(dirname "$log")"
  inputs=("$seeds")
  if [ -d "$regressions" ]; then inputs+=("$regressions"); fi

  echo "== $target: replaying ${inputs[*]#$root/}"
  if ! "$program" -runs=0 -timeout=10 -rss_limit_mb=2048 "${inputs[@]}" >"$log.replay" 2>&1; then
    tail -n 40 "$log.replay"
    failed+=("$target (replay)")
    continue
  fi

  echo "== $target: fuzzing for ${seconds}s"
  # New inputs go into the work folder (the first one named), never into
  # the committed seeds.
  dict=$(dictionary "$target")
  if "$program" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
       -max_len="$(max_len "$target")" ${dict:+"$dict"} -print_final_stats=1 \
       -artifact_prefix="$artifacts/" "$work" "${inputs[@]}" >"$log" 2>&1; then
    grep -E "^stat::(number_of_executed_units|new_units_added)" "$log" | tr '\n' ' '
    echo
  else
    tail -n 60 "$log"
    echo "fuzz: $target failed; the input is in $artifacts/" >&2
    echo "      keep it as fuzz/regressions/$target/<name> once the fault is fixed" >&2
    failed+=("$target")
  fi
done

if [ ${#failed[@]} -ne 0 ]; then
  echo "fuzz: failed: ${failed[*]}" >&2
  exit 1
fi
echo "fuzz: every target clean"
