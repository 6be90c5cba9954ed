#!/usr/bin/env bash
# The test command: installs what is missing, builds the kit for x64 and x86, runs every test
# under Wine (64-bit), then fuzzes the wire code natively. The include map is checked first.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
start=$SECONDS
"$here/scripts/include-check.sh"
"$here/scripts/packages.sh"
"$here/scripts/deps.sh"
"$here/scripts/build.sh" x64 x86

state="$here/build/x64/wine"
"$here/scripts/wine-harness.sh" start "$state"
trap '"$here/scripts/wine-harness.sh" stop "$state"' EXIT
# A test that fails runs once more: Wine under load now and then loses a process start or
# starves a thread for seconds. Every first failure stays in the log, with its output, and
# the tests that passed only on their second run are named at the end.
log="$here/build/x64/ctest.log"
status=0
ctest --test-dir "$here/build/x64" -j "$(nproc)" --output-on-failure --repeat until-pass:2 2>&1 | tee "$log" ||
    status=$?
"$here/scripts/second-runs.sh" "$log"
[ "$status" -eq 0 ] || exit "$status"
# The wire code, built natively, against arbitrary datagram sequences for about a minute.
"$here/scripts/fuzz.sh" 60
echo "[test] done in $((SECONDS - start)) s"
