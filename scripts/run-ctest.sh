#!/usr/bin/env bash
# Runs one build's tests under Wine as the test command does: on a new Wine prefix (so that what
# a killed run left in the old one cannot break this one), each failing test once more, the
# output in build/ARCH/ctest.log. Exits with ctest's status.
#
#   scripts/run-ctest.sh ARCH [CTEST ARGS...]
#
# A test that fails runs once more: Wine under load now and then loses a process start or starves
# a thread for seconds. Every first failure stays in the log, with its output;
# scripts/second-runs.sh names the tests that passed only on their second run. A Wine server that
# ends during the run is named in the log with the time (scripts/wine-server-watch.sh), and again
# at the end.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build="$here/build/$1"
shift
status=0
start=$SECONDS
"$here/scripts/wine-harness.sh" fresh "$build/wine"
echo "[test] $(basename "$build"): a new Wine prefix booted in $((SECONDS - start)) s"
rm -f "$build/wine/server-ends"
{
    "$here/scripts/wine-server-watch.sh" "$build/wine" &
    watch=$!
    ctest_status=0
    ctest --test-dir "$build" -j "$(nproc)" --output-on-failure --repeat until-pass:2 "$@" || ctest_status=$?
    kill "$watch"
    exit "$ctest_status"
} 2>&1 | tee "$build/ctest.log" || status=$?
"$here/scripts/wine-harness.sh" stop "$build/wine"
if [ -s "$build/wine/server-ends" ]; then
    echo "[test] !!! Wine's server ended during the $(basename "$build") tests; the failures around these times may be its:"
    cat "$build/wine/server-ends"
fi
exit "$status"
