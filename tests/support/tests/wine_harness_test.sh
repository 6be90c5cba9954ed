#!/usr/bin/env bash
# The Wine harness on a prefix of its own: the booted registry is on disk before the first test,
# and when the server is killed mid-run the watcher names its end with the time and the next
# server reads the booted registry (the harness's AeDebug value and the network information
# driver that wineboot registers).
#   wine_harness_test.sh SCRIPTS_DIR STATE
set -uo pipefail
scripts=$1
state=$2
fail() {
    echo "FAILED: $*"
    [ -f "$state/watch.log" ] && sed 's/^/  watch: /' "$state/watch.log"
    exit 1
}
query() { "$qc_wine64" reg query "$@" </dev/null 2>/dev/null | tr -d '\r'; }
booted_registry() {
    query 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug' /v Debugger | grep -q 'Debugger *REG_SZ *$' &&
        query 'HKLM\System\CurrentControlSet\Services\nsiproxy' /v ImagePath | grep -qi 'nsiproxy'
}
# Waits up to 60 s for a line of the watcher's log.
watched() {
    for _ in $(seq 120); do
        grep -q "$1" "$state/watch.log" 2>/dev/null && return 0
        sleep 0.5
    done
    return 1
}

"$scripts/wine-harness.sh" stop "$state"
rm -rf "$state"
trap '[ -z "${watch:-}" ] || kill "$watch" 2>/dev/null; "$scripts/wine-harness.sh" stop "$state"' EXIT
"$scripts/wine-harness.sh" start "$state" || fail "the harness did not start"
# shellcheck source=../../../scripts/wine-env.sh
. "$scripts/wine-env.sh" "$state"
first=$(cat "$state/server.pid") && kill -0 "$first" || fail "no server named after the start"
[ "$(wc -l <"$WINEPREFIX/system.reg")" -gt 10000 ] || fail "the registry on disk is not the booted one"
booted_registry || fail "the first server has no booted registry"

"$scripts/wine-server-watch.sh" "$state" >"$state/watch.log" 2>&1 &
watch=$!
sleep 2
kill -KILL "$first"
watched "Wine's server (pid $first) of .* ended during the tests" || fail "the watcher did not name the server's end"
grep -q "^\[wine\] !!! [0-9][0-9]:[0-9][0-9]:[0-9][0-9] " "$state/watch.log" || fail "the watcher gave no time"
watched "a new Wine server (pid [0-9]*) runs in its place" || fail "the watcher did not name the next server"
second=$(cat "$state/server.pid")
[ "$second" != "$first" ] && kill -0 "$second" || fail "no new server runs"
booted_registry || fail "the next server has no booted registry"
echo "server $first killed, $second in its place with the booted registry"
