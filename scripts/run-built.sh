#!/usr/bin/env bash
# Installs what is missing, builds the kit and runs one of its programs under Wine.
#   scripts/run-built.sh x64|x86 PROGRAM.exe [ARGS...]
# An x86 program runs under Wine's 32-bit side, beside the x64 build's service and simulated
# cards, which are x64 deliverables; where the machine cannot run 32-bit code this says why and
# fails.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
arch=$1
program=$2
shift 2
case "$arch" in
x64) archs=(x64) ;;
x86)
    if ! why=$("$here/scripts/i386-check.sh"); then
        echo "run-built: $program (x86) cannot run here: $why" >&2
        exit 1
    fi
    archs=(x64 x86)
    ;;
*)
    echo "usage: $0 x64|x86 PROGRAM.exe [ARGS...]" >&2
    exit 2
    ;;
esac
"$here/scripts/packages.sh"
"$here/scripts/deps.sh"
"$here/scripts/build.sh" "${archs[@]}" >/dev/null

state="$here/build/$arch/wine"
"$here/scripts/wine-harness.sh" start "$state"
trap '"$here/scripts/wine-harness.sh" stop "$state"' EXIT
"$here/scripts/wine-run.sh" "$state" "$here/build/$arch/bin/$program" "$@"
