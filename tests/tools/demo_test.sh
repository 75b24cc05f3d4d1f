#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# scripts/demo.sh tells the round trip's real outcome: with the tool as it
# is, "round trip: equal" and exit 0; with a tool whose equal fails, the
# failing status, "round trip: NOT equal" and exit 1.
# usage: demo_test.sh QORXML DEMO_SCRIPT
set -u
qorxml=$1
demo=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
passed=0
check() {  # NAME CONDITION...
  local name=$1
  shift
  if "$@"; then passed=$((passed + 1)); else echo "FAIL $name"; failures=$((failures + 1)); fi
}

QORXML=$qorxml TOUR=true bash "$demo" > "$work/good" 2>&1
check "demo exits 0 when the round trip holds" [ $? -eq 0 ]
check "demo says equal" grep -qx 'round trip: equal' "$work/good"

printf '#!/usr/bin/env bash\nif [ "$1" = equal ]; then exit 1; fi\nexec "%s" "$@"\n' "$qorxml" > "$work/qorxml"
chmod +x "$work/qorxml"
QORXML=$work/qorxml TOUR=true bash "$demo" > "$work/bad" 2>&1
check "demo exits 1 when equal fails" [ $? -eq 1 ]
check "demo shows equal's status" grep -qx '(exit status 1)' "$work/bad"
check "demo says not equal" grep -qx 'round trip: NOT equal' "$work/bad"
check "demo does not say equal" bash -c '! grep -qx "round trip: equal" "$0"' "$work/bad"

echo "$passed passed, $failures failed"
[ "$failures" -eq 0 ]
