#!/usr/bin/env bash
# Installs what is missing, builds the x64 kit and runs one of its programs under Wine.
#   scripts/run-x64.sh PROGRAM.exe [ARGS...]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
program=$1
shift
"$here/scripts/packages.sh"
"$here/scripts/deps.sh"
"$here/scripts/build.sh" x64 >/dev/null

state="$here/build/x64/wine"
"$here/scripts/wine-harness.sh" start "$state"
trap '"$here/scripts/wine-harness.sh" stop "$state"' EXIT
"$here/scripts/wine-run.sh" "$state" "$here/build/x64/bin/$program" "$@"
