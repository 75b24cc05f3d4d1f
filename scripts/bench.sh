#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Measures QorXmlObj against pugixml, tinyxml2 and libxml2 on a generated
# corpus, from a fresh machine: installs the packages, builds the library and
# the benchmark in Release (-O2, NDEBUG), writes the corpus (kept between
# runs when its scale has not changed), runs the benchmark, prints the tables
# and writes them as markdown.
#
#   BENCH_SCALE       corpus size factor (default 1: files of 50 and 100 MB)
#   BENCH_REPS        repetitions per file (default 5)
#   BENCH_ONLY        comma-separated file names to run (default: all)
#   BENCH_BUILD_DIR   build folder (default build-bench)
#   BENCH_CORPUS      corpus folder (default BENCH_BUILD_DIR/corpus)
#   BENCH_OUTPUT      markdown file (default BENCH_BUILD_DIR/bench-results.md)
#   BENCH_UPDATE_README=1  also put the tables into bench/README.md and the
#                          charts into bench/charts/
# The speed and memory of the run are also drawn as SVG charts beside the
# peers (bench/draw_charts.py, with gnuplot), next to the markdown file.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BENCH_BUILD_DIR:-$root/build-bench}
corpus=${BENCH_CORPUS:-$build/corpus}
output=${BENCH_OUTPUT:-$build/bench-results.md}

bash "$root/scripts/install-deps.sh" libpugixml-dev libtinyxml2-dev libxml2-dev gnuplot-nox

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" -DQORXMLOBJ_BUILD_BENCH=ON \
  -DQORXMLOBJ_BUILD_TESTS=OFF -DQORXMLOBJ_BUILD_TOOLS=OFF -DQORXMLOBJ_BUILD_EXAMPLES=OFF
cmake --build "$build" -j "$(nproc)" --target qorxml_bench qorxml_bench_corpus

"$build/bench/qorxml_bench_corpus" "$corpus"

revision=""
if git -C "$root" rev-parse --git-dir >/dev/null 2>&1; then
  revision=$(git -C "$root" rev-parse --short HEAD)
  # The library measured is the working tree: say so when its sources are
  # not those of the commit.
  library=(interface element engine encoding crypto platform)
  if [ -n "$(git -C "$root" status --porcelain -- "${library[@]}")" ]; then
    revision="$revision + uncommitted changes"
  fi
fi
args=(--markdown "$output")
if [ -n "${BENCH_ONLY:-}" ]; then args+=(--only "$BENCH_ONLY"); fi
BENCH_REVISION=$revision "$build/bench/qorxml_bench" "${args[@]}" "$corpus"
echo "bench: tables written to $output"
charts=$(dirname "$output")/charts
python3 "$root/bench/draw_charts.py" "$output" "$charts"

if [ "${BENCH_UPDATE_README:-0}" = 1 ]; then
  readme=$root/bench/README.md
  begin='<!-- bench-results-begin -->'
  end='<!-- bench-results-end -->'
  if ! grep -qF "$begin" "$readme" || ! grep -qF "$end" "$readme"; then
    echo "bench: $readme has no $begin ... $end section" >&2
    exit 1
  fi
  # Everything between the two markers is replaced by the new tables.
  awk -v begin="$begin" -v end="$end" -v results="$output" '
    $0 == begin { print; while ((getline line < results) > 0) print line; skipping = 1; next }
    $0 == end { skipping = 0 }
    !skipping { print }
  ' "$readme" > "$readme.new"
  mv "$readme.new" "$readme"
  echo "bench: $readme updated"
  python3 "$root/bench/draw_charts.py" "$output" "$root/bench/charts"
fi
