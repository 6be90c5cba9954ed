#!/usr/bin/env bash
# Watches the Wine server of a harness while tests run (until its parent ends): a server that
# ends is named loudly with the time, on standard output and in STATE/server-ends, and the
# harness is started again on the server that takes its place, so that only the tests running
# at that moment pay for it. The registry they then read is the booted one that the harness
# saved before the first test.
#
#   scripts/wine-server-watch.sh STATE
set -uo pipefail
state=$(cd "$1" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
parent=$PPID
say() {
    echo "[wine] !!! $(date +%T) $* !!!" | tee -a "$state/server-ends"
}

# The process is there and still a Wine server (its pid not yet taken by another).
is_server() { [[ "$(cat "/proc/$1/comm" 2>/dev/null)" == wineserver* ]]; }

server=$(cat "$state/server.pid" 2>/dev/null)
while kill -0 "$parent" 2>/dev/null; do
    sleep 1
    [ -n "$server" ] && is_server "$server" && continue
    say "Wine's server${server:+ (pid $server)} of $state ended during the tests; the tests running now may fail for it"
    if "$here/wine-harness.sh" start "$state" >/dev/null 2>&1 && server=$(cat "$state/server.pid"); then
        say "a new Wine server (pid $server) runs in its place, with the registry that was saved after boot"
    else
        say "no Wine server could be started again for $state"
        server=""
    fi
done
