#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the whole test suite with AddressSanitizer and
# UndefinedBehaviorSanitizer and runs it; then builds the element tests with
# ThreadSanitizer and runs them. Any sanitizer report fails the script.
#
#   ASAN_BUILD_DIR, TSAN_BUILD_DIR   build folders (build-asan, build-tsan)
#   SANITIZE_CXX                     the compiler (default: g++)
#   SANITIZE_ONLY=address|thread     run only one of the two passes
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
asan_build=${ASAN_BUILD_DIR:-$root/build-asan}
tsan_build=${TSAN_BUILD_DIR:-$root/build-tsan}
cxx=${SANITIZE_CXX:-g++}
jobs=$(nproc)
only=${SANITIZE_ONLY:-}

bash "$root/scripts/install-deps.sh"

# -O1 keeps the instrumented library fast enough while the stack traces stay
# readable (-g1: line tables, which is all a report needs, and much quicker
# to build); the assertions stay in (no NDEBUG).
configure() {
  local build=$1 sanitize=$2
  shift 2
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_CXX_COMPILER="$cxx" \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1" \
    -DQORXMLOBJ_SANITIZE="$sanitize" "$@"
}

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1:detect_stack_use_after_return=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1

if [ -z "$only" ] || [ "$only" = address ]; then
  echo "== AddressSanitizer + UndefinedBehaviorSanitizer: whole suite ($cxx)"
  # The fuzz targets come along with a replay driver, so their seeds and
  # kept crash inputs run as tests under both sanitizers too.
  configure "$asan_build" "address,undefined" -DQORXMLOBJ_BUILD_FUZZ=ON
  cmake --build "$asan_build" -j "$jobs"
  # The package test builds a host program against the installed library;
  # that program must carry the same runtime, or the library cannot load.
  sanitizer_flags="-fsanitize=address,undefined -fno-sanitize=vptr -fno-sanitize-recover=all -fno-omit-frame-pointer"
  CXX="$cxx" CXXFLAGS="$sanitizer_flags" LDFLAGS="$sanitizer_flags" \
    ctest --test-dir "$asan_build" --output-on-failure -j "$jobs"
fi

if [ -z "$only" ] || [ "$only" = thread ]; then
  echo "== ThreadSanitizer: the element tests that share elements between threads ($cxx)"
  configure "$tsan_build" thread -DQORXMLOBJ_BUILD_TOOLS=OFF -DQORXMLOBJ_BUILD_EXAMPLES=OFF
  cmake --build "$tsan_build" -j "$jobs" --target element_tests element_internal_tests
  # ThreadSanitizer's fixed memory layout can clash with a randomised one on
  # some kernels; the tests do not need randomisation.
  run=()
  if command -v setarch >/dev/null && setarch "$(uname -m)" -R true 2>/dev/null; then
    run=(setarch "$(uname -m)" -R)
  fi
  # Only the tests that share elements between threads (and hand trees to
  # the worker that frees them, or save through the thread that writes a
  # large text): the rest of the element suite runs on one thread, and its
  # limit tests would take minutes under ThreadSanitizer for nothing.
  "${run[@]}" "$tsan_build/tests/element_tests" --gtest_brief=1 \
    --gtest_filter='ElementThreads.*:ElementLifetime.*:ReleasedTree.*:TreeFile.*:TreeFileFaults.*:-ReleasedTree.ForkedChild*'
  # A child of fork may neither join nor detach a thread of its parent, yet
  # the sanitizer keeps the parent's worker, when it had ended and was not
  # joined yet at the fork, as the child's own and calls it leaked when the
  # child exits. Every other report still fails this test.
  TSAN_OPTIONS="$TSAN_OPTIONS:report_thread_leaks=0" "${run[@]}" "$tsan_build/tests/element_tests" \
    --gtest_brief=1 --gtest_filter='ReleasedTree.ForkedChild*'
  # A code page's pair rows are made once for the process by whichever
  # thread gets there first.
  "${run[@]}" "$tsan_build/tests/element_internal_tests" --gtest_brief=1 \
    --gtest_filter='CodePageReading.SharesOneReadingOfATableAmongThreads'
fi
echo "sanitizers: clean"
