#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Profiles QorXmlObj's operations with callgrind on a small corpus: where the
# instructions of each operation go. Hardware counters are often missing on
# the virtual machines here (perf stat -e instructions says "not
# supported"), so this counts instructions instead of sampling time.
#
#   bench/profile.sh [FILE ...]     default: export deep-wide text intl-utf8 intl-sjis
#
#   PROFILE_SCALE      corpus scale (default 0.02: files of 1 and 2 MB)
#   PROFILE_BUILD_DIR  build folder (default build-bench/profile, -O2 -g)
#   PROFILE_CORPUS     corpus folder (default PROFILE_BUILD_DIR/corpus)
#
# For each file it prints the cost of every interface operation, what each
# load and save spends it on, and the functions with the most instructions
# of their own. The callgrind files stay in PROFILE_BUILD_DIR/callgrind for
# callgrind_annotate or kcachegrind.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${PROFILE_BUILD_DIR:-$root/build-bench/profile}
corpus=${PROFILE_CORPUS:-$build/corpus}
out=$build/callgrind
files=("$@")
if [ ${#files[@]} -eq 0 ]; then files=(export deep-wide text intl-utf8 intl-sjis); fi

bash "$root/scripts/install-deps.sh" libpugixml-dev libtinyxml2-dev libxml2-dev valgrind
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_CXX_FLAGS_RELEASE="-O2 -g -DNDEBUG" -DQORXMLOBJ_BUILD_BENCH=ON \
  -DQORXMLOBJ_BUILD_TESTS=OFF -DQORXMLOBJ_BUILD_TOOLS=OFF -DQORXMLOBJ_BUILD_EXAMPLES=OFF >/dev/null
cmake --build "$build" -j4 --target qorxml_bench qorxml_bench_corpus
BENCH_SCALE=${PROFILE_SCALE:-0.02} "$build/bench/qorxml_bench_corpus" "$corpus"
mkdir -p "$out"

# Shortens callgrind's names: no paths into the tree, no object files, the
# wide string type by its short name.
tidy() {
  sed -E "s#$root/##g; s#\[[^]]*\]##g; s#std::__cxx11::basic_string<char16_t, std::char_traits<char16_t>, std::allocator<char16_t> >#WideString#g" |
    cut -c1-160
}
# The block of a calling tree whose own line names function $1.
block() {
  awk -v fn="$1" 'BEGIN { RS = "" } {
    n = split($0, lines, "\n")
    for (i = 1; i <= n; ++i) if (lines[i] ~ /\*  / && index(lines[i], fn)) { print $0; print ""; next }
  }' "$2" | head -12 || true
}

for file in "${files[@]}"; do
  data=$out/$file.callgrind
  echo "=== $file"
  valgrind --tool=callgrind --callgrind-out-file="$data" \
    "$build/bench/qorxml_bench" --reps 1 --run qor --no-check --only "$file" "$corpus" >/dev/null 2>"$out/$file.log"
  callgrind_annotate --tree=calling --inclusive=yes "$data" 2>/dev/null | tidy >"$out/$file.calling.txt"
  echo "--- interface operations (instructions, with everything they call; LoadXml includes"
  echo "    the one inside LoadEncryptedHex, GetXmlString the one inside GetEncryptedHex)"
  grep -E '\*  \S*:qor::CImplQorXMLObject::(LoadFile|LoadXml|GetXmlString|SaveFile|GetEncryptedHex|LoadEncryptedHex|IsEqual|Release)\(' \
    "$out/$file.calling.txt" | sort -u -t: -k2
  for fn in 'CImplQorXMLObject::LoadFile' 'TextFile::ReadConvertedText' 'qor::LoadElement(' \
            'qor::SerialiseTree' 'qor::LoadEncryptedHex'; do
    echo "--- $fn"
    block "$fn" "$out/$file.calling.txt"
  done
  # The benchmark's own work (its heap counter, preparing the UTF-16 text
  # with iconv) is left out of this list.
  echo "--- most instructions of their own"
  callgrind_annotate "$data" 2>/dev/null | sed -n '/file:function/,$p' | sed -n '3,$p' |
    grep -v -E 'bench/|iconv' | head -20 | tidy || true  # head leaves grep a broken pipe
done
