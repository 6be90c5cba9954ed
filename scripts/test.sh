#!/usr/bin/env bash
# The test command: installs what is missing, builds the kit for x64 and x86, runs every test
# under Wine: the x64 build's, then the x86 build's under Wine's 32-bit side against the x64
# service and simulated cards (where the machine runs no 32-bit code, in an emulated PC: see
# scripts/x86-emulated.sh); then fuzzes the wire code natively. The include map is checked first.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
start=$SECONDS
"$here/scripts/include-check.sh"
"$here/scripts/packages.sh"

image_job=""
trap '[ -z "$image_job" ] || kill -- "-$image_job" 2>/dev/null || true
      for a in x64 x86; do "$here/scripts/wine-harness.sh" stop "$here/build/$a/wine"; done' EXIT
if why=$("$here/scripts/i386-check.sh"); then
    x86_native=1
else
    x86_native=0
    # The emulated PC's system is made (once, then cached) while the kit builds: it waits mostly
    # for the network and dpkg.
    mkdir -p "$here/build"
    setsid -w "$here/scripts/x86-guest-image.sh" >"$here/build/guest-image.log" 2>&1 &
    image_job=$!
fi
"$here/scripts/deps.sh"
"$here/scripts/build.sh" x64 x86
if [ -n "$image_job" ]; then
    # Done before the x64 tests, which should not share the machine with it.
    wait "$image_job" || { cat "$here/build/guest-image.log" >&2; exit 1; }
    image_job=""
    cat "$here/build/guest-image.log"
fi

#   run_tests ARCH COMMAND...: one build's tests; the tests that passed only on their second run
#   are named after them.
run_tests() {
    local arch=$1 status=0 from=$SECONDS
    shift
    "$@" || status=$?
    "$here/scripts/second-runs.sh" "$here/build/$arch/ctest.log"
    echo "[test] $arch tests done in $((SECONDS - from)) s"
    return "$status"
}

run_tests x64 "$here/scripts/run-ctest.sh" x64
if [ "$x86_native" = 1 ]; then
    run_tests x86 "$here/scripts/run-ctest.sh" x86
else
    echo "[test] x86 tests in an emulated PC: $why"
    # With fewer CPUs the whole emulated suite would not fit CI's 90 minutes: the suites of the x86
    # deliverables and of the common code run; the service's suites and the unit suites of its
    # parts (the wire and shared-memory code that the client library also carries is tested
    # through it) do not. The x64 run tests all of them. The guest itself leaves out the real-time
    # playouts that it cannot keep up with (scripts/x86-guest-job.sh).
    x86_all_from_cpus=6
    x86_only=()
    if [ "$(nproc)" -lt "$x86_all_from_cpus" ]; then
        x86_only=(-L '^(decklink_.*|crossapi_.*|picturo_.*|zrcardfilter_tests|support_tests|common_tests)$')
        echo "[test] !!! $(nproc) CPUs (fewer than $x86_all_from_cpus): the emulated x86 run leaves out the suites of" \
            "the service and its parts (service, servicecontrol, service_shared, wire, messenger, sharemem, dialog," \
            "media_types), which the x64 run tests, so that it fits CI's time !!!"
    fi
    run_tests x86 "$here/scripts/x86-emulated.sh" "${x86_only[@]}"
fi
# The wire code, built natively, against arbitrary datagram sequences for about a minute.
"$here/scripts/fuzz.sh" 60
echo "[test] done in $((SECONDS - start)) s"
