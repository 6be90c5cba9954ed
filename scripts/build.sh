#!/usr/bin/env bash
# Configures and builds the kit for both architectures into build/x64 and build/x86.
#   scripts/build.sh [x64|x86 ...]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
archs=("$@")
[ ${#archs[@]} -gt 0 ] || archs=(x64 x86)
for arch in "${archs[@]}"; do
    build="$here/build/$arch"
    cmake -S "$here" -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$here/cmake/toolchain-mingw-$arch.cmake" \
        -DQC_DEPS_FILE="$here/build/deps-$arch.cmake" >/dev/null
    cmake --build "$build" -j "$(nproc)"
done
