#!/usr/bin/env bash
# The clip decoder's benchmark under Wine: decode and conversion to UYVY of 1080p and 2160p
# H.264 and HEVC clips beside FFmpeg's own decode of the same clips.
#   scripts/bench-clip.sh [runs]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
clips="$here/build/x64/benchclips"
"$here/scripts/packages.sh"
[ -f "$clips/.made" ] || { "$here/testsignal/decode/tests/make_clips.sh" "$clips" bench && touch "$clips/.made"; }
exec "$here/scripts/run-x64.sh" clip_bench.exe "Z:${clips//\//\\}" "$@"
