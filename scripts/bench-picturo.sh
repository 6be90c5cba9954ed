#!/usr/bin/env bash
# The image library's benchmark under Wine: the library beside FFmpeg's libswscale and memcpy,
# with warm and with cold caches.
#   scripts/bench-picturo.sh [runs per measurement]
exec "$(dirname "$0")/run-built.sh" x64 picturo_bench.exe "$@"
