#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# End-to-end tests of the qorxml tool: each case runs the program as a
# process and checks its exit status, its exact standard output and, where
# it matters, its exact standard error. Runs the Windows build too, through
# the runner (wine) given as the third argument.
# usage: qorxml_cli_test.sh QORXML SAMPLES_DIR [RUNNER]
set -u
qorxml=$1
samples=$2
runner=${3:-}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
passed=0
skipped=0

q() { $runner "$qorxml" "$@"; }

# What the system says, which differs between the platforms.
if [ -n "$runner" ]; then
  windows=1
  no_file_msg="File not found."
  no_file_n=2
  no_path_msg="Path not found."
  is_dir_msg="Access denied."
else
  windows=0
  no_file_msg="No such file or directory"
  no_file_n=2
  no_path_msg="No such file or directory"
  is_dir_msg="Is a directory"
fi

fail() { echo "FAIL $1"; failures=$((failures + 1)); }

# expect NAME STATUS STDOUT STDERR -- COMMAND...
# STDOUT and STDERR are files of the exact expected bytes, or - (not
# checked); the command's standard input is empty unless it redirects.
expect() {
  local name=$1 status=$2 out=$3 err=$4
  shift 5
  "$@" > "$work/out" 2> "$work/err" < /dev/null
  local rc=$?
  if [ "$rc" -ne "$status" ]; then
    fail "$name: exit status $rc, expected $status"; sed 's/^/  stderr: /' "$work/err" | head -5
    return
  fi
  if [ "$out" != "-" ] && ! cmp -s "$work/out" "$out"; then
    fail "$name: standard output differs"; diff <(xxd "$out") <(xxd "$work/out") | head -10
    return
  fi
  if [ "$err" != "-" ] && ! cmp -s "$work/err" "$err"; then
    fail "$name: standard error differs"; diff "$err" "$work/err" | head -10
    return
  fi
  passed=$((passed + 1))
}
# want TEXT: a file holding TEXT exactly (printf's escapes apply).
# (Each call runs in a command substitution's subshell: a file of its own.)
want() { local file; file=$(mktemp "$work/want.XXXXXX"); printf "$1" > "$file"; echo "$file"; }
none=$(want '')
# usage PROBLEM USAGE [COMMAND]: a usage error's exact standard error.
usage() { want "qorxml: $1\nusage: $2\n(see qorxml ${3:+$3 }--help)\n"; }
skip() { skipped=$((skipped + 1)); }

cd "$samples"
utf8_records='<read encoding="UTF-8" length="534"/><converted_to encoding="UTF-16" length="491"/>'
broken_records='<read encoding="UTF-8" length="144"/><converted_to encoding="UTF-16" length="144"/><unended_start_tag tagname="item" offset="64" offset2="80"/><lone_end_tag tagname="stray" offset="90"/><unterminated_tag_syntax type="start_tag" offset="101"/><unended_start_tag tagname="orders" offset="39" offset2="144"/><root_has_sibling/>'

# --- check: the reader's records, then the parser's, and one newline.
expect check-utf8 0 "$(want "$utf8_records\n")" "$none" -- q check library-utf8.xml
expect check-utf16 0 "$(want '<bom/><read encoding="UTF-16LE" length="492"/>\n')" "$none" -- q check library-utf16.xml
expect check-broken 1 "$(want "$broken_records\n")" "$none" -- q check broken.xml
expect check-missing 2 "$(want "<file_error msg=\"$no_file_msg\" n=\"$no_file_n\"/>\n")" \
  "$(want "qorxml: $work/missing.xml: $no_file_msg\n")" -- q check "$work/missing.xml"
# Many files: each line names its file; the status is the worst.
expect check-many 2 "$(want "library-utf8.xml: $utf8_records\nbroken.xml: $broken_records\n$work/missing.xml: <file_error msg=\"$no_file_msg\" n=\"$no_file_n\"/>\nlibrary-utf8.xml: $utf8_records\n")" - \
  -- q check library-utf8.xml broken.xml "$work/missing.xml" library-utf8.xml
expect check-many-worst-1 1 - "$none" -- q check library-utf8.xml broken.xml
expect check-stdin 1 "$(want "$broken_records\n")" "$none" -- bash -c 'cat broken.xml | "$@" check -' _ $runner "$qorxml"
expect check-stdin-twice 2 "$none" "$(usage 'check: only one FILE can be standard input (-)' 'qorxml check [--explain | --no-explain] FILE...' check)" \
  -- bash -c 'cat broken.xml | "$@" check - library-utf8.xml -' _ $runner "$qorxml"

# The report in words, on standard error.
cat > "$work/broken.explained" <<'EOF'
broken.xml: read 144 bytes as UTF-8
broken.xml: decoded into 144 UTF-16 units
broken.xml:3:17: start tag <item> is never ended; closed empty by the end tag at 3:32, its content moved up after it
    <order id="1"><item sku="A1"></order>
                  ^
broken.xml:4:3: end tag </stray> matches no open element; it is ignored
    </stray>
    ^
broken.xml:5:3: the text ends inside a start tag; it is dropped
    <order id="2" note='unterminated
    ^
broken.xml:2:1: start tag <orders> is never ended; closed empty at the end of the text, its content moved up after it
  <orders>
  ^
broken.xml: more than one top-level element; a load takes none
EOF
expect check-explain 1 "$(want "$broken_records\n")" "$work/broken.explained" -- q check --explain broken.xml
expect check-explain-after-file 1 - "$work/broken.explained" -- q check broken.xml --explain
expect check-no-explain 1 - "$none" -- q check --no-explain broken.xml
# Columns count characters, not units or bytes: a tab, a pair and a
# two-byte character before the fault; a long line is cut around it.
printf '<r>\n\t\xf0\x9f\x98\x80\xc3\xa9</x>\n' > "$work/columns.xml"
expect check-explain-columns 1 - "$(want "columns.xml: read 16 bytes as UTF-8\ncolumns.xml: decoded into 13 UTF-16 units\ncolumns.xml:2:4: end tag </x> matches no open element; it is ignored\n  \t\xf0\x9f\x98\x80\xc3\xa9</x>\n  \t  ^\ncolumns.xml:1:1: start tag <r> is never ended; closed empty at the end of the text, its content moved up after it\n  <r>\n  ^\n")" \
  -- bash -c 'cd "$1" && shift && "$@" check --explain columns.xml' _ "$work" $runner "$qorxml"
# CR LF and a lone CR end a line each.
printf '<r>\r\n\r</x>\r\n</r>' > "$work/line-ends.xml"
expect check-explain-line-ends 1 - "$(want 'line-ends.xml: read 16 bytes as UTF-8\nline-ends.xml: decoded into 16 UTF-16 units\nline-ends.xml:3:1: end tag </x> matches no open element; it is ignored\n  </x>\n  ^\n')" \
  -- bash -c 'cd "$1" && shift && "$@" check --explain line-ends.xml' _ "$work" $runner "$qorxml"
{ printf '<r>'; printf 'x%.0s' $(seq 200); printf '</y>'; printf 'z%.0s' $(seq 200); printf '</r>'; } > "$work/long.xml"
expect check-explain-long-line 1 - "$(want "long.xml: read 411 bytes as UTF-8\nlong.xml: decoded into 411 UTF-16 units\nlong.xml:1:204: end tag </y> matches no open element; it is ignored\n  ...$(printf 'x%.0s' $(seq 50))</y>$(printf 'z%.0s' $(seq 46))...\n     $(printf ' %.0s' $(seq 50))^\n")" \
  -- bash -c 'cd "$1" && shift && "$@" check --explain long.xml' _ "$work" $runner "$qorxml"
# On by default when standard error is a terminal.
if [ "$windows" = 0 ] && command -v script > /dev/null; then
  script -qec "$qorxml check broken.xml" /dev/null > "$work/tty" 2>&1
  if grep -q '^broken.xml:3:17: start tag <item> is never ended' "$work/tty"; then passed=$((passed + 1)); else fail "check explains on a terminal"; fi
else
  skip
fi

# Control characters from the file never reach the terminal as they are.
printf '<a/></\x1b]0;owned\x07>\x7f' > "$work/hostile.xml"
expect check-control-characters 1 - \
  "$(want 'hostile.xml: read 18 bytes as UTF-8\nhostile.xml: decoded into 18 UTF-16 units\nhostile.xml:1:5: end tag </&#x1B;]0;owned&#x07;> matches no open element; it is ignored\n  <a/></&#x1B;]0;owned&#x07;>&#x7F;\n      ^\n')" \
  -- bash -c 'cd "$1" && shift && "$@" check --explain hostile.xml' _ "$work" $runner "$qorxml"
expect check-control-characters-records 1 "$(want '<read encoding="UTF-8" length="18"/><converted_to encoding="UTF-16" length="18"/><lone_end_tag tagname="&#x1B;]0;owned&#x07;" offset="4"/>\n')" "$none" \
  -- q check "$work/hostile.xml"

# A file whose code page has no conversion here reads as an empty text, and
# the tool says why on standard error; the records are as they are.
if [ "$windows" = 0 ]; then
  printf '<?xml version="1.0" encoding="x-cp20001"?><a/>' > "$work/cp20001.xml"
  no_conversion="qorxml: $work/cp20001.xml: its code page (x-cp20001) has no conversion here; it reads as an empty text\n"
  expect check-no-conversion 1 "$(want '<read encoding="x-cp20001" length="46"/><converted_to encoding="UTF-16" length="0"/>\n')" \
    "$(want "$no_conversion")" -- q check "$work/cp20001.xml"
  expect format-no-conversion 1 "$none" "$(want "$no_conversion""qorxml: $work/cp20001.xml: is empty\n")" -- q format "$work/cp20001.xml"
  expect check-no-conversion-stdin 1 - "$(want "qorxml: standard input: its code page (x-cp20001) has no conversion here; it reads as an empty text\n")" \
    -- bash -c '"$@" check - < "$0"' "$work/cp20001.xml" "$qorxml"
else
  skip; skip; skip
fi

# --- text: the decoded text as UTF-8, nothing added.
printf '<?xml version="1.0" encoding="windows-1251"?>\n<catalog lang="ru">\n  <item name="Чай" price="120"/>\n  <item name="Кофе" price="250"/>\n</catalog>\n' > "$work/cp1251.txt"
expect text-cp1251 0 "$work/cp1251.txt" "$none" -- q text catalog-cp1251.xml
expect text-stdin 0 "$work/cp1251.txt" "$none" -- bash -c '"$@" text - < catalog-cp1251.xml' _ $runner "$qorxml"
expect text-missing 2 "$none" "$(want "qorxml: $work/missing.xml: $no_file_msg\n")" -- q text "$work/missing.xml"

# --- format: the tree's XML, one element per line, CR LF as they are.
printf '<?xml version="1.0" encoding="UTF-8"?><catalog lang="ru">\r\n<item name="Чай" price="120"/>\r\n<item name="Кофе" price="250"/>\r\n</catalog>\r\n' > "$work/catalog.formatted"
expect format-cp1251 0 "$work/catalog.formatted" "$none" -- q format catalog-cp1251.xml
expect format-stdin 0 "$work/catalog.formatted" "$none" -- bash -c 'cat catalog-cp1251.xml | "$@" format -' _ $runner "$qorxml"
expect format-broken 1 "$none" "$(want 'qorxml: broken.xml: not well-formed: 5 faults, the first at 3:17: start tag <item> is never ended\n')" -- q format broken.xml
expect format-missing 2 "$none" "$(want "qorxml: $work/missing.xml: $no_file_msg\n")" -- q format "$work/missing.xml"
mkdir "$work/folder"
expect format-folder 2 "$none" "$(want "qorxml: $work/folder: $is_dir_msg\n")" -- q format "$work/folder"
printf 'just text' > "$work/text-only.xml"
expect format-no-element 1 "$none" "$(want 'qorxml: standard input: not well-formed: the text holds no element\n')" -- bash -c 'f=$1; shift; "$@" format - < "$f"' _ "$work/text-only.xml" $runner "$qorxml"
printf '<a v="&#xD800;"/>' > "$work/surrogate.xml"
expect format-lone-surrogate 0 "$(want '<?xml version="1.0" encoding="UTF-8"?><a v="\xef\xbf\xbd"/>\r\n')" "$none" -- q format "$work/surrogate.xml"
if [ "$windows" = 0 ]; then
  # A pipe or a file of /proc given by its path is read to its end, as cat reads it.
  expect format-dev-stdin-pipe 0 "$work/catalog.formatted" "$none" -- bash -c 'cat catalog-cp1251.xml | "$1" format /dev/stdin' _ "$qorxml"
  expect format-process-substitution 0 "$work/catalog.formatted" "$none" -- bash -c '"$1" format <(cat catalog-cp1251.xml)' _ "$qorxml"
  if [ -r /proc/version ]; then
    expect text-proc-file 0 "$(f=$(want ''); cat /proc/version > "$f"; echo "$f")" "$none" -- q text /proc/version
  else
    skip
  fi
  truncate -s 2G "$work/huge.xml"
  expect format-2GiB 2 "$none" "$(want "qorxml: $work/huge.xml: File too large\n")" -- q format "$work/huge.xml"
  rm -f "$work/huge.xml"
  expect format-full-output 2 - "$(want 'qorxml: standard output: No space left on device\n')" -- bash -c '"$1" format catalog-cp1251.xml > /dev/full' _ "$qorxml"
else
  skip; skip; skip
fi

# --- repair: the tree the parser built, elements open at the end closed there.
printf '<?xml version="1.0" encoding="UTF-8"?><orders>\r\n<order id="1">\r\n<item sku="A1"/>\r\n</order>\r\n</orders>\r\n' > "$work/broken.repaired"
expect repair-to-stdout 0 "$work/broken.repaired" "$(want 'qorxml: broken.xml: 5 faults repaired\n')" -- q repair broken.xml -
expect repair-to-file 0 "$none" "$(want 'qorxml: standard input: 5 faults repaired\n')" -- bash -c '"$@" repair - "$0.out" < broken.xml' "$work/broken" $runner "$qorxml"
cmp -s "$work/broken.out" "$work/broken.repaired" && passed=$((passed + 1)) || fail "repair wrote another file than it printed"
printf '<r>\n  </stray>\n</r>\n' > "$work/stray.xml"
expect repair-explains 0 - "$(want 'stray.xml:2:3: end tag </stray> matches no open element; it is ignored\n    </stray>\n    ^\nqorxml: stray.xml: 1 fault repaired\n')" \
  -- bash -c 'cd "$1" && shift && "$@" repair --explain stray.xml -' _ "$work" $runner "$qorxml"
printf '<a><b x="1">t<c/>' > "$work/open.xml"
expect repair-open-elements 0 "$(want '<?xml version="1.0" encoding="UTF-8"?><a>\r\n<b x="1">\r\n<c/>\r\n</b>\r\n</a>\r\n')" "$(want 'qorxml: open.xml: 3 faults repaired\n')" \
  -- bash -c 'cd "$1" && shift && "$@" repair open.xml -' _ "$work" $runner "$qorxml"
printf '<a/><b><c/></b>' > "$work/two.xml"
expect repair-keeps-the-first 0 "$(want '<?xml version="1.0" encoding="UTF-8"?><a/>\r\n')" "$(want 'qorxml: two.xml: 1 fault repaired; 1 more top-level element left out\n')" \
  -- bash -c 'cd "$1" && shift && "$@" repair two.xml -' _ "$work" $runner "$qorxml"
expect repair-well-formed 0 - "$(want 'qorxml: library-utf8.xml: well-formed, nothing to repair\n')" -- q repair library-utf8.xml "$work/lib-repaired.xml"
expect repair-equals-format 0 - "$none" -- q equal library-utf8.xml "$work/lib-repaired.xml"
expect repair-no-element 1 "$none" "$(want 'qorxml: text-only.xml: holds no element, so there is no tree to write\n')" \
  -- bash -c 'cd "$1" && shift && "$@" repair text-only.xml out.xml' _ "$work" $runner "$qorxml"
[ ! -e "$work/out.xml" ] && passed=$((passed + 1)) || fail "repair wrote a file for a text without an element"

# --- equal: by serialised text, whatever the files' encodings.
expect equal-same-tree 0 "$none" "$none" -- q equal library-utf8.xml library-utf16.xml
expect equal-different 1 "$none" "$none" -- q equal library-utf8.xml catalog-cp1251.xml
expect equal-stdin 0 "$none" "$none" -- bash -c '"$@" equal library-utf8.xml - < library-utf16.xml' _ $runner "$qorxml"
expect equal-ill-formed 1 "$none" "$(want 'qorxml: broken.xml: not well-formed: 5 faults, the first at 3:17: start tag <item> is never ended\n')" -- q equal library-utf8.xml broken.xml
expect equal-missing 2 "$none" "$(want "qorxml: $work/missing.xml: $no_file_msg\n")" -- q equal "$work/missing.xml" library-utf8.xml
expect equal-two-stdin 2 "$none" - -- q equal - -

# --- encrypt and decrypt round trip, with every key file form.
printf '\x00\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a\x0b\x0c\x0d\x0e\x0f' > "$work/raw.key"
printf '000102030405060708090A0B0C0D0E0F\r\n' > "$work/crlf.key"
expect encrypt 0 "$none" "$none" -- q encrypt --key-file demo.key library-utf8.xml "$work/lib.hex"
expect decrypt-raw-key 0 "$none" "$none" -- q decrypt --key-file="$work/raw.key" "$work/lib.hex" "$work/lib.xml"
expect decrypt-crlf-key 0 "$none" "$none" -- q decrypt "$work/lib.hex" "$work/lib2.xml" --key-file "$work/crlf.key"
expect round-trip-equal 0 - - -- q equal library-utf8.xml "$work/lib.xml"
expect round-trip-equal-crlf 0 - - -- q equal library-utf8.xml "$work/lib2.xml"
if grep -q '[^0-9A-F]' "$work/lib.hex"; then fail "encrypted form holds non-hex characters"; fi
expect encrypt-stdout "0" "$work/lib.hex" "$none" -- q encrypt --key-file demo.key library-utf8.xml -
expect encrypt-stdin 0 "$work/lib.hex" "$none" -- bash -c '"$@" encrypt --key-file demo.key - - < library-utf8.xml' _ $runner "$qorxml"
expect decrypt-stdin 0 "$(cp "$work/lib.xml" "$work/lib.expected"; echo "$work/lib.expected")" "$none" \
  -- bash -c '{ cat "$0"; echo; } | "$@" decrypt --key-file demo.key - -' "$work/lib.hex" $runner "$qorxml"
expect decrypt-key-stdin 0 "$work/lib.expected" "$none" -- bash -c '"$@" decrypt --key-file - "$0" - < demo.key' "$work/lib.hex" $runner "$qorxml"
if [ "$windows" = 0 ]; then
  # Key files and forms from pipes named by a path, read to their end.
  expect encrypt-key-substitution 0 "$work/lib.hex" "$none" -- bash -c '"$1" encrypt --key-file <(cat demo.key) library-utf8.xml -' _ "$qorxml"
  expect decrypt-key-dev-stdin 0 "$work/lib.expected" "$none" -- bash -c 'cat demo.key | "$1" decrypt --key-file /dev/stdin "$0" -' "$work/lib.hex" "$qorxml"
  expect decrypt-form-substitution 0 "$work/lib.expected" "$none" -- bash -c '"$1" decrypt --key-file demo.key <(cat "$0") -' "$work/lib.hex" "$qorxml"
  # The form is read once: from a pipe too, a wrong key is told from an empty input.
  printf 'ffffffffffffffffffffffffffffffff\n' > "$work/wrong.key"
  expect decrypt-form-pipe-wrong-key 1 "$none" "$(want 'qorxml: /dev/fd/3: does not decrypt to a document (a wrong key, or no encrypted form)\n')" \
    -- bash -c 'exec 3< <(cat "$0"); "$1" decrypt --key-file "$2" /dev/fd/3 -' "$work/lib.hex" "$qorxml" "$work/wrong.key"
  # A key file's limit holds for a pipe, which is read no further.
  expect key-pipe-too-large 2 "$none" "$(want 'qorxml: /dev/stdin: File too large\n')" \
    -- bash -c 'head -c 3000000 /dev/zero | "$1" encrypt --key-file /dev/stdin library-utf8.xml -' _ "$qorxml"
else
  skip; skip; skip; skip; skip
fi
# Standard input is read once: a key and a document cannot both come from it.
for c in encrypt decrypt; do
  expect "$c-key-and-in-stdin" 2 "$none" "$(usage "$c: only one of K and IN can be standard input (-)" "qorxml $c --key-file K IN OUT" $c)" \
    -- bash -c '"$@" --key-file - - "$0" < demo.key' "$work/x.out" $runner "$qorxml" $c
done
printf 'ffffffffffffffffffffffffffffffff\n' > "$work/other.key"
expect decrypt-wrong-key 1 "$none" "$(want "qorxml: $work/lib.hex: does not decrypt to a document (a wrong key, or no encrypted form)\n")" \
  -- q decrypt --key-file "$work/other.key" "$work/lib.hex" "$work/wrong.xml"
: > "$work/empty.hex"
expect decrypt-empty 1 "$none" "$(want "qorxml: $work/empty.hex: is empty\n")" -- q decrypt --key-file demo.key "$work/empty.hex" "$work/x.xml"
expect decrypt-missing 2 "$none" "$(want "qorxml: $work/missing.hex: $no_file_msg\n")" -- q decrypt --key-file demo.key "$work/missing.hex" "$work/x.xml"
expect encrypt-unwritable 2 "$none" "$(want "qorxml: $work/no/such/dir/x.hex: $no_path_msg\n")" -- q encrypt --key-file demo.key library-utf8.xml "$work/no/such/dir/x.hex"
expect decrypt-unwritable 2 "$none" "$(want "qorxml: $work/no/such/dir/x.xml: $no_path_msg\n")" -- q decrypt --key-file demo.key "$work/lib.hex" "$work/no/such/dir/x.xml"
expect encrypt-ill-formed 1 "$none" - -- q encrypt --key-file demo.key broken.xml "$work/x.hex"

# Key files other than 32 hex digits (and a line end) or 16 raw bytes.
printf '0123' > "$work/short.key"
printf '000102030405060708090A0B0C0D0E0G' > "$work/nothex.key"
printf '000102030405060708090A0B0C0D0E0F\n\n' > "$work/twolines.key"
for k in short nothex twolines; do
  expect "key-$k" 2 "$none" "$(want "qorxml: $work/$k.key: must hold 32 hexadecimal digits or exactly 16 bytes\n")" \
    -- q encrypt --key-file "$work/$k.key" library-utf8.xml "$work/x.hex"
done
expect key-missing 2 "$none" "$(want "qorxml: $work/missing.key: $no_file_msg\n")" -- q encrypt --key-file "$work/missing.key" library-utf8.xml "$work/x.hex"
if [ -e "$work/x.hex" ]; then fail "a bad key file still wrote the output"; fi

# --- A file name beyond ASCII, which Windows passes only in the wide command line.
cp library-utf8.xml "$work/Zoë.xml"
expect non-ascii-name-check 0 "$(want "$utf8_records\n")" "$none" -- q check "$work/Zoë.xml"
expect non-ascii-name-encrypt 0 "$none" "$none" -- q encrypt --key-file demo.key "$work/Zoë.xml" "$work/Zoë.hex"
expect non-ascii-name-decrypt 0 "$none" "$none" -- q decrypt --key-file demo.key "$work/Zoë.hex" "$work/Zoë-back.xml"
expect non-ascii-name-missing 2 - "$(want "qorxml: $work/Zoë-none.xml: $no_file_msg\n")" -- q format "$work/Zoë-none.xml"
# A name that is not UTF-8 is refused, never taken as the name with U+FFFD
# in its place.
if [ "$windows" = 0 ]; then
  printf '<old/>' > "$work/bad"$'\xEF\xBF\xBD'.xml
  expect non-utf8-name-out 2 "$none" "$(want "qorxml: $work/bad\xFF.xml: the name is not UTF-8\n")" \
    -- q repair broken.xml "$work/bad"$'\xFF'.xml
  expect non-utf8-name-in 2 "$none" - -- q format "$work/bad"$'\xFF'.xml
  [ "$(cat "$work/bad"$'\xEF\xBF\xBD'.xml)" = '<old/>' ] && passed=$((passed + 1)) || fail "a name that is not UTF-8 saved to another file"
  [ ! -e "$work/bad"$'\xFF'.xml ] && passed=$((passed + 1)) || fail "a name that is not UTF-8 was written"
else
  skip; skip; skip; skip
fi

# --- Saves to a stream write into it, never replace the file behind it.
if [ "$windows" = 0 ]; then
  ( echo line; "$qorxml" decrypt --key-file demo.key "$work/lib.hex" /dev/stdout; echo after ) > "$work/log.txt"
  { echo line; cat "$work/lib.xml"; echo after; } > "$work/log.expected"
  cmp -s "$work/log.txt" "$work/log.expected" && passed=$((passed + 1)) || fail "decrypt to /dev/stdout replaced the file behind it"
  ( echo line; "$qorxml" encrypt --key-file demo.key library-utf8.xml /dev/stdout; echo; echo after ) > "$work/log.txt"
  { echo line; cat "$work/lib.hex"; echo; echo after; } > "$work/log.expected"
  cmp -s "$work/log.txt" "$work/log.expected" && passed=$((passed + 1)) || fail "encrypt to /dev/stdout replaced the file behind it"
  expect encrypt-to-pipe 0 "$work/lib.hex" "$none" -- bash -c '"$1" encrypt --key-file demo.key library-utf8.xml /dev/stdout | cat' _ "$qorxml"
  cat "$work/broken.repaired" > "$work/broken.on-stderr"; printf 'qorxml: broken.xml: 5 faults repaired\n' >> "$work/broken.on-stderr"
  expect repair-to-dev-stderr 0 "$work/broken.on-stderr" "$none" -- bash -c '"$1" repair broken.xml /dev/stderr 2>&1 >/dev/null' _ "$qorxml"
else
  skip; skip; skip; skip
fi

# --- Usage: a message and the command's usage on standard error, exit 2.
expect no-command 2 "$none" "$(usage 'no command given' 'qorxml COMMAND [OPTIONS] ARGUMENTS')" -- q
expect unknown-command 2 "$none" "$(usage 'unknown command frobnicate' 'qorxml COMMAND [OPTIONS] ARGUMENTS')" -- q frobnicate
expect check-no-file 2 "$none" "$(usage 'check: no FILE given' 'qorxml check [--explain | --no-explain] FILE...' check)" -- q check
expect format-two-files 2 "$none" "$(usage 'format: the following argument was not expected: broken.xml' 'qorxml format FILE' format)" -- q format library-utf8.xml broken.xml
expect equal-three-files 2 "$none" "$(usage 'equal: the following argument was not expected: broken.xml' 'qorxml equal A B' equal)" -- q equal library-utf8.xml library-utf16.xml broken.xml
expect repair-no-out 2 "$none" "$(usage 'repair: needs IN and OUT' 'qorxml repair [--explain | --no-explain] IN OUT' repair)" -- q repair broken.xml
expect encrypt-no-key 2 "$none" "$(usage 'encrypt: needs --key-file K' 'qorxml encrypt --key-file K IN OUT' encrypt)" -- q encrypt library-utf8.xml "$work/x.hex"
expect key-on-command-line 2 "$none" - -- q encrypt --key 000102 library-utf8.xml "$work/x.hex"
expect explain-both 2 "$none" - -- q check --explain --no-explain broken.xml
expect unknown-option 2 "$none" "$(usage 'check: the following argument was not expected: --bogus' 'qorxml check [--explain | --no-explain] FILE...' check)" -- q check --bogus broken.xml
expect double-dash 2 "$(want "<file_error msg=\"$no_file_msg\" n=\"$no_file_n\"/>\n")" - -- bash -c 'cd "$1" && shift && "$@" check -- --explain' _ "$work" $runner "$qorxml"

# --- Help: what the tool does and keeps, and every record kind.
expect help 0 - "$none" -- q --help
for line in '^  check \[--explain | --no-explain\] FILE\.\.\.$' '^  repair \[--explain | --no-explain\] IN OUT$' \
            'so <p>10</p> equals <p>99999</p>' '^  unended_start_tag tagname offset offset2' '^  -h, --help'; do
  grep -q -- "$line" "$work/out" || fail "--help lacks $line"
done
for record in bom read nulls_removed endian_swap utf8_detection converted_to file_error first_tag_syntax \
              exclamation_tag_syntax comment_tag_syntax cdata_section_syntax doctype_tag_syntax \
              unterminated_tag_syntax lone_end_tag unended_start_tag no_root_element root_has_sibling; do
  grep -q "^  $record " "$work/out" || fail "--help's legend lacks $record"
done
expect help-short 0 - "$none" -- q -h
expect format-help 0 - "$none" -- q format --help
grep -q '^usage: qorxml format FILE$' "$work/out" && grep -q 'drop character data' "$work/out" || fail "format --help lacks its usage or the model's legend"
expect equal-help 0 - "$none" -- q equal -h
grep -q 'equals <p>99999</p>' "$work/out" || fail "equal --help lacks the model's legend"
expect check-help-anywhere 0 - "$none" -- q check broken.xml --help
grep -q '^  offset2\|offset2 is where' "$work/out" || fail "check --help does not explain offset2"
expect version 0 - "$none" -- q --version
grep -q '^qorxml [0-9]' "$work/out" || fail "--version"

echo "$passed passed, $failures failed, $skipped skipped"
[ "$failures" -eq 0 ]
