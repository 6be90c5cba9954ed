#!/usr/bin/env bash
# The test command: installs what is missing, builds the kit for x64 and x86, runs every test
# under Wine: the x64 build's, then the x86 build's under Wine's 32-bit side against the x64
# service and simulated cards (skipped, loudly, where the machine cannot run 32-bit code); then
# fuzzes the wire code natively. The include map is checked first.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
start=$SECONDS
"$here/scripts/include-check.sh"
"$here/scripts/packages.sh"
"$here/scripts/deps.sh"
"$here/scripts/build.sh" x64 x86

# A test that fails runs once more: Wine under load now and then loses a process start or
# starves a thread for seconds. Every first failure stays in the log, with its output, and
# the tests that passed only on their second run are named at the end. Each run starts on a
# new Wine prefix, so that what a killed run left in the old one cannot break it.
#   run_ctest ARCH
run_ctest() {
    local build="$here/build/$1" status=0
    "$here/scripts/wine-harness.sh" fresh "$build/wine"
    ctest --test-dir "$build" -j "$(nproc)" --output-on-failure --repeat until-pass:2 2>&1 | tee "$build/ctest.log" ||
        status=$?
    "$here/scripts/wine-harness.sh" stop "$build/wine"
    "$here/scripts/second-runs.sh" "$build/ctest.log"
    return "$status"
}
trap 'for a in x64 x86; do "$here/scripts/wine-harness.sh" stop "$here/build/$a/wine"; done' EXIT

run_ctest x64
if why=$("$here/scripts/i386-check.sh"); then
    x86_start=$SECONDS
    run_ctest x86
    echo "[test] x86 tests done in $((SECONDS - x86_start)) s"
else
    echo "[test] !!! x86 TESTS SKIPPED: $why; the x86 build was only compiled !!!"
fi
# The wire code, built natively, against arbitrary datagram sequences for about a minute.
"$here/scripts/fuzz.sh" 60
echo "[test] done in $((SECONDS - start)) s"
