#!/usr/bin/env bash
# The test programs' emulator: runs a Windows program under the Wine state folder STATE.
#   scripts/wine-run.sh STATE PROGRAM.exe [ARGS...]
# The harness is started first when it is not yet running (ctest run without the test command).
set -euo pipefail
state=$(cd "$1" && pwd)
shift
here=$(cd "$(dirname "$0")" && pwd)
[ -f "$state/running" ] || "$here/wine-harness.sh" start "$state"
# shellcheck source=wine-env.sh
. "$here/wine-env.sh" "$state"
# A failing program's status goes to the log, so that one that ended without a word is told apart.
"$(qc_loader "$1")" "$@" || {
    status=$?
    echo "[wine-run] $(basename "$1") ended with status $status" >&2
    exit $status
}
