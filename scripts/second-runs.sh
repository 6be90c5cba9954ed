#!/usr/bin/env bash
# Names the tests of a ctest log (run with --repeat until-pass) that failed first and then passed.
#   scripts/second-runs.sh CTEST_LOG
set -euo pipefail
awk '
    match($0, /Test +#[0-9]+: [^ ]+/) {
        name = substr($0, RSTART, RLENGTH)
        sub(/Test +#[0-9]+: /, "", name)
        if ($0 ~ /\*\*\*/) failed[name] = 1
        else if ($0 ~ / Passed /) passed[name] = 1
    }
    END {
        n = 0
        for (name in failed) if (name in passed) { list = list "\n  " name; ++n }
        if (n) print "[test] " n " test(s) failed first and passed on their second run:" list
    }
' "$1"
