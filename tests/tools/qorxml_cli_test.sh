#!/usr/bin/env bash
# End-to-end tests of the qorxml tool: each case runs the program as a
# process and checks its exit status and its exact standard output.
# usage: qorxml_cli_test.sh QORXML SAMPLES_DIR
set -u
qorxml=$1
samples=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
passed=0

# expect NAME STATUS EXPECTED_STDOUT_FILE -- COMMAND...
expect() {
  local name=$1 status=$2 expected=$3
  shift 4
  "$@" > "$work/out" 2> "$work/err"
  local rc=$?
  if [ "$rc" -ne "$status" ]; then
    echo "FAIL $name: exit status $rc, expected $status"; sed 's/^/  stderr: /' "$work/err"
    failures=$((failures + 1)); return
  fi
  if [ "$expected" != "-" ] && ! cmp -s "$work/out" "$expected"; then
    echo "FAIL $name: output differs"; diff <(xxd "$expected") <(xxd "$work/out") | head -10
    failures=$((failures + 1)); return
  fi
  passed=$((passed + 1))
}
want() { printf '%s' "$1" > "$work/want.$2"; echo "$work/want.$2"; }

cd "$samples"

# check: the reader's records, then the parser's, and one newline.
expect check-utf8 0 "$(want '<read encoding="UTF-8" length="534"/><converted_to encoding="UTF-16" length="491"/>
' a)" -- "$qorxml" check library-utf8.xml
expect check-utf16 0 "$(want '<bom/><read encoding="UTF-16LE" length="492"/>
' b)" -- "$qorxml" check library-utf16.xml
expect check-broken 1 "$(want '<read encoding="UTF-8" length="144"/><converted_to encoding="UTF-16" length="144"/><unended_start_tag tagname="item" offset="64" offset2="80"/><lone_end_tag tagname="stray" offset="90"/><unterminated_tag_syntax type="start_tag" offset="101"/><unended_start_tag tagname="orders" offset="39" offset2="144"/><root_has_sibling/>
' c)" -- "$qorxml" check broken.xml
expect check-missing 2 "$(want '<file_error msg="No such file or directory" n="2"/>
' d)" -- "$qorxml" check "$work/missing.xml"

# text: the decoded text as UTF-8, nothing added.
printf '<?xml version="1.0" encoding="windows-1251"?>\n<catalog lang="ru">\n  <item name="Чай" price="120"/>\n  <item name="Кофе" price="250"/>\n</catalog>\n' > "$work/cp1251.txt"
expect text-cp1251 0 "$work/cp1251.txt" -- "$qorxml" text catalog-cp1251.xml
expect text-missing 2 "$(want '' e)" -- "$qorxml" text "$work/missing.xml"

# format: the tree's XML, one element per line, attributes in name order.
printf '<?xml version="1.0" encoding="UTF-8"?><catalog lang="ru">\r\n<item name="Чай" price="120"/>\r\n<item name="Кофе" price="250"/>\r\n</catalog>\r\n' > "$work/catalog.formatted"
expect format-cp1251 0 "$work/catalog.formatted" -- "$qorxml" format catalog-cp1251.xml
expect format-broken 1 "$(want '' f)" -- "$qorxml" format broken.xml
expect format-missing 2 - -- "$qorxml" format "$work/missing.xml"
# A lone surrogate in the tree is printed as U+FFFD.
printf '<a v="&#xD800;"/>' > "$work/surrogate.xml"
printf '<?xml version="1.0" encoding="UTF-8"?><a v="\xef\xbf\xbd"/>\r\n' > "$work/surrogate.formatted"
expect format-lone-surrogate 0 "$work/surrogate.formatted" -- "$qorxml" format "$work/surrogate.xml"

# equal: by serialised text, whatever the files' encodings.
expect equal-same-tree 0 "$(want '' g)" -- "$qorxml" equal library-utf8.xml library-utf16.xml
expect equal-different 1 "$(want '' h)" -- "$qorxml" equal library-utf8.xml catalog-cp1251.xml
expect equal-unloadable 2 - -- "$qorxml" equal library-utf8.xml broken.xml

# A file whose code page has no conversion here reads as an empty text, and
# the tool says why on standard error; the records are as they are.
printf '<?xml version="1.0" encoding="x-cp20001"?><a/>' > "$work/cp20001.xml"
expect check-no-conversion 1 "$(want '<read encoding="x-cp20001" length="46"/><converted_to encoding="UTF-16" length="0"/>
' n)" -- "$qorxml" check "$work/cp20001.xml"
grep -q 'code page (x-cp20001) has no conversion here' "$work/err" ||
  { echo "FAIL check does not say the code page has no conversion"; failures=$((failures + 1)); }
expect format-no-conversion 1 - -- "$qorxml" format "$work/cp20001.xml"
grep -q 'code page (x-cp20001) has no conversion here' "$work/err" ||
  { echo "FAIL format does not say the code page has no conversion"; failures=$((failures + 1)); }
expect check-converts 0 - -- "$qorxml" check library-utf8.xml
if [ -s "$work/err" ]; then echo "FAIL check of a convertible file wrote to stderr"; failures=$((failures + 1)); fi

# encrypt and decrypt round trip, with both key file forms.
printf '\x00\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a\x0b\x0c\x0d\x0e\x0f' > "$work/raw.key"
expect encrypt 0 "$(want '' i)" -- "$qorxml" encrypt --key-file demo.key library-utf8.xml "$work/lib.hex"
expect decrypt-raw-key 0 "$(want '' j)" -- "$qorxml" decrypt --key-file "$work/raw.key" "$work/lib.hex" "$work/lib.xml"
expect round-trip-equal 0 - -- "$qorxml" equal library-utf8.xml "$work/lib.xml"
if grep -q '[^0-9A-F]' "$work/lib.hex"; then echo "FAIL encrypted form holds non-hex characters"; failures=$((failures + 1)); fi
printf 'ffffffffffffffffffffffffffffffff\n' > "$work/other.key"
expect decrypt-wrong-key 1 - -- "$qorxml" decrypt --key-file "$work/other.key" "$work/lib.hex" "$work/wrong.xml"
expect decrypt-missing 2 - -- "$qorxml" decrypt --key-file demo.key "$work/missing.hex" "$work/x.xml"
expect encrypt-unwritable 2 - -- "$qorxml" encrypt --key-file demo.key library-utf8.xml "$work/no/such/dir/x.hex"

# Key files other than 32 hex digits or 16 raw bytes are usage errors.
printf '0123' > "$work/short.key"
printf '000102030405060708090A0B0C0D0E0G' > "$work/nothex.key"
printf '000102030405060708090A0B0C0D0E0F\n\n' > "$work/twolines.key"
for k in short nothex twolines; do
  expect "key-$k" 2 "$(want '' k)" -- "$qorxml" encrypt --key-file "$work/$k.key" library-utf8.xml "$work/x.hex"
done
if [ -e "$work/x.hex" ]; then echo "FAIL a bad key file still wrote the output"; failures=$((failures + 1)); fi

# Usage.
expect no-command 2 "$(want '' l)" -- "$qorxml"
expect unknown-command 2 - -- "$qorxml" frobnicate
expect check-no-file 2 - -- "$qorxml" check
expect key-on-command-line 2 - -- "$qorxml" encrypt --key 000102 library-utf8.xml "$work/x.hex"
expect help 0 - -- "$qorxml" --help
grep -q '^  check FILE' "$work/out" || { echo "FAIL --help lacks check"; failures=$((failures + 1)); }
expect version 0 - -- "$qorxml" --version
grep -q '^qorxml [0-9]' "$work/out" || { echo "FAIL --version"; failures=$((failures + 1)); }

echo "$passed passed, $failures failed"
[ "$failures" -eq 0 ]
