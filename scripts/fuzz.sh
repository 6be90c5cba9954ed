#!/usr/bin/env bash
# Builds the wire fuzz target natively (clang, libFuzzer, ASan, UBSan) into build/native and
# runs it from the committed corpus for a bounded time; any finding fails.
#   scripts/fuzz.sh [seconds]   (default 60)
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-60}
build="$here/build/native"
cmake -S "$here/service/wire/fuzz" -B "$build" -G Ninja -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build"
# New inputs go to a scratch corpus under the build tree; the committed seeds stay as they are.
mkdir -p "$build/corpus" "$build/findings"
"$build/wire_fuzz" -max_total_time="$seconds" -timeout=10 -max_len=8192 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$build/findings/" "$build/corpus" "$here/service/wire/fuzz/corpus" 2>"$build/fuzz.log" || {
    tail -40 "$build/fuzz.log" >&2
    echo "[fuzz] finding: see $build/findings/ and $build/fuzz.log" >&2
    exit 1
}
grep -E '^stat::number_of_executed_units|^stat::peak_rss_mb' "$build/fuzz.log" | sed 's/^/[fuzz] /'
