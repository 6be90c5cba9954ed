#!/usr/bin/env bash
# The clip decoder's benchmark under Wine: decode and conversion to UYVY of 1080p and 2160p
# H.264 and HEVC clips and 1080p ProRes 422 HQ, DNxHD, ProRes 4444, full-range H.264 and AV1
# clips (the ProRes 4444 converted from 4:4:4 and the full-range H.264 to limited range by the
# clip decoder first) beside FFmpeg's own decode of the same clips. The clips are made again
# whenever the clip script changes.
#   scripts/bench-clip.sh [runs]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
clips="$here/build/x64/benchclips"
"$here/scripts/packages.sh"
maker="$here/testsignal/decode/tests/make_clips.sh"
made=$(sha256sum <"$maker")
[ "$(cat "$clips/.made" 2>/dev/null)" = "$made" ] || { "$maker" "$clips" bench && echo "$made" >"$clips/.made"; }
exec "$here/scripts/run-built.sh" x64 clip_bench.exe "Z:${clips//\//\\}" "$@"
