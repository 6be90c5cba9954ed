#!/usr/bin/env bash
# Builds the x64 kit and runs the image library's benchmark under Wine: the library beside
# FFmpeg's libswscale and memcpy, with warm and with cold caches.
#   scripts/bench-picturo.sh [runs per measurement]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
"$here/scripts/packages.sh"
"$here/scripts/deps.sh"
"$here/scripts/build.sh" x64

state="$here/build/x64/wine"
"$here/scripts/wine-harness.sh" start "$state"
trap '"$here/scripts/wine-harness.sh" stop "$state"' EXIT
"$here/scripts/wine-run.sh" "$state" "$here/build/x64/bin/picturo_bench.exe" "$@"
