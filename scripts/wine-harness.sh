#!/usr/bin/env bash
# Starts and stops the Wine environment in which the tests run.
#
#   scripts/wine-harness.sh start STATE   boot a prefix under STATE, start Xvfb and a persistent
#                                         wineserver; safe to call again while it runs
#   scripts/wine-harness.sh stop STATE    end every Wine process of the prefix and Xvfb
#   scripts/wine-harness.sh fresh STATE   stop, remove the prefix, start on a new one: nothing
#                                         that an earlier (perhaps killed) run left behind in
#                                         it reaches the next
#
# QC_SCREEN=WIDTHxHEIGHT sets the screen size of the Xvfb that start brings up (1280x1024 by
# default); to change it, stop the harness first.
#
# Every process is started with its standard streams detached, so that nothing started here
# (wineserver, services.exe, a test's service) holds the caller's output open, and without the
# start lock, so that a later start does not wait for them to end.
set -euo pipefail
cmd=$1
state=$(mkdir -p "$2" && cd "$2" && pwd)
here=$(cd "$(dirname "$0")" && pwd)

start_xvfb() {
    command -v Xvfb >/dev/null || return 0
    if [ -f "$state/xvfb.pid" ] && kill -0 "$(cat "$state/xvfb.pid")" 2>/dev/null; then
        return 0
    fi
    local n
    for n in $(seq 90 140); do
        [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ] && continue
        Xvfb ":$n" -screen 0 "${QC_SCREEN:-1280x1024}x24" -nolisten tcp </dev/null >/dev/null 2>&1 9>&- &
        echo $! >"$state/xvfb.pid"
        for _ in $(seq 50); do
            [ -e "/tmp/.X11-unix/X$n" ] && break
            sleep 0.1
        done
        echo ":$n" >"$state/display"
        return 0
    done
    echo "wine-harness: no free X display" >&2
    return 1
}

stop_xvfb() {
    if [ -f "$state/xvfb.pid" ]; then
        kill "$(cat "$state/xvfb.pid")" 2>/dev/null || true
        rm -f "$state/xvfb.pid" "$state/display"
    fi
}

# The pid of the Wine server of this prefix (it runs in a folder named for the prefix's device
# and inode), or nothing.
server_pid() {
    local name pid
    name=$(stat -c '%d %i' "$WINEPREFIX" | awk '{printf "server-%x-%x", $1, $2}')
    for pid in $(pgrep '^wineserver'); do
        [ "$(basename "$(readlink "/proc/$pid/cwd" 2>/dev/null)")" != "$name" ] || { echo "$pid"; return 0; }
    done
}

# A persistent server, so that test programs start in a fraction of a second and the prefix's
# processes and registry outlive every test; its pid in STATE/server.pid.
start_server() {
    local pid
    pid=$(server_pid)
    if [ -z "$pid" ]; then
        wineserver -p </dev/null >"$state/server.log" 2>&1 9>&- || true
        # It moves into its folder as it starts, which a slow (emulated) machine shows.
        for _ in $(seq 300); do
            pid=$(server_pid)
            [ -z "$pid" ] || break
            sleep 0.1
        done
    fi
    if [ -z "$pid" ]; then
        echo "wine-harness: Wine's server did not start for $WINEPREFIX: $(tr '\n' ' ' <"$state/server.log")" >&2
        for pid in $(pgrep '^wineserver'); do
            echo "wine-harness: (server $pid runs in $(readlink "/proc/$pid/cwd"))" >&2
        done
        exit 1
    fi
    echo "$pid" >"$state/server.pid"
}

boot_prefix() {
    "$qc_wine64" wineboot </dev/null >/dev/null 2>&1 9>&- ||
        { echo "wine-harness: wineboot failed ($?) in $WINEPREFIX" >&2; exit 1; }
}

# The registry lives in the server's memory until the server saves it: a server that crashed or
# was killed before then would leave the next one an unbooted registry (no image codecs, no
# network information driver). Ended cleanly, the server saves it; the AeDebug value set last
# shows that the save holds everything.
saved_mark=qc-registry-saved
save_registry() {
    wineserver -k </dev/null >/dev/null 2>&1 9>&- || true
    wineserver -w </dev/null >/dev/null 2>&1 9>&- || true
    awk 'index($0, "[Software\\\\Microsoft\\\\Windows NT\\\\CurrentVersion\\\\AeDebug]") == 1 { key = 1; next }
         /^\[/ { key = 0 }
         key && $0 == "\"Debugger\"=\"\"" { found = 1 }
         END { exit !found }' "$WINEPREFIX/system.reg" 2>/dev/null ||
        { echo "wine-harness: the booted registry was not saved in $WINEPREFIX" >&2; exit 1; }
    touch "$WINEPREFIX/$saved_mark"
}

case "$cmd" in
start)
    exec 9>"$state/lock"
    flock 9
    start_xvfb
    # shellcheck source=wine-env.sh
    . "$here/wine-env.sh" "$state"
    mkdir -p "$WINEPREFIX"
    start_server
    if ! [ -f "$WINEPREFIX/$saved_mark" ]; then
        boot_prefix
        # A crashing test ends at once instead of waiting in the debugger (which would stall the
        # other tests of the prefix); 32-bit programs read the registry's 32-bit view.
        for view in 64 32; do
            "$qc_wine64" reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug' \
                /v Debugger /t REG_SZ /d '' /f /reg:$view </dev/null >/dev/null 2>&1 9>&-
        done
        save_registry
        start_server
    fi
    # wineboot starts the prefix's own processes (services.exe, explorer, ...) here, with
    # detached streams; left to the first test, they would inherit and hold its output.
    boot_prefix
    # A window that keeps the prefix's desktop process alive: otherwise the next program that
    # opens a window after it ended starts a new one, which inherits and holds that program's
    # output (and so the test runner's).
    keeper="$state/../bin/desktop_keeper.exe"
    if [ -f "$keeper" ] && ! { [ -f "$state/keeper.pid" ] && kill -0 "$(cat "$state/keeper.pid")" 2>/dev/null; }; then
        "$(qc_loader "$keeper")" "$keeper" </dev/null >/dev/null 2>&1 9>&- &
        echo $! >"$state/keeper.pid"
    fi
    touch "$state/running"
    ;;
stop)
    # shellcheck source=wine-env.sh
    . "$here/wine-env.sh" "$state"
    wineserver -k </dev/null >/dev/null 2>&1 || true
    wineserver -w </dev/null >/dev/null 2>&1 || true
    stop_xvfb
    rm -f "$state/running" "$state/keeper.pid" "$state/server.pid"
    ;;
fresh)
    "$0" stop "$state"
    rm -rf "$state/prefix"
    exec "$0" start "$state"
    ;;
*)
    echo "usage: $0 start|stop|fresh STATE" >&2
    exit 2
    ;;
esac
