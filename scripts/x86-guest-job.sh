#!/usr/bin/env bash
# What the emulated PC runs (scripts/x86-emulated.sh shares it as /job/run, beside /job/env and
# /job/tree.tar): unpacks the tree into guest memory at its own absolute path (programs loaded
# from 9p fault, and a Wine prefix on 9p gets no syswow64), runs the x86 build's tests there as
# the test command does, and leaves their log and ctest's status in /job.
set -uo pipefail
export PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8
# shellcheck source=/dev/null
. /job/env # qc_tree, qc_ctest_args
# Nothing reads the console: a Wine program with a terminal on its input waits on it.
exec </dev/null
say() { echo "[guest] $*"; }
finish() {
    echo "$1" >/job/status
    exit
}

say "up after $(cut -d' ' -f1 /proc/uptime) s, $(nproc) CPUs"
for dir in /tmp /run /dev/shm "$qc_tree"; do
    mkdir -p "$dir" && mount -t tmpfs -o size=100% tmpfs "$dir" || { say "no tmpfs at $dir"; finish 1; }
done
mountpoint -q /dev/pts || mount -t devpts devpts /dev/pts
ip link set lo up || { say "no loopback"; finish 1; }
start=$SECONDS
tar -x -C / -f /job/tree.tar || { say "the tree did not unpack"; finish 1; }
say "tree unpacked in $((SECONDS - start)) s ($(du -sm "$qc_tree" | cut -f1) MiB)"

# The most memory in use (the tree and the prefix on tmpfs included), for QC_GUEST_MEMORY.
in_use() { awk '/^MemTotal:/ {t = $2} /^MemAvailable:/ {a = $2} END {print int((t - a) / 1024)}' /proc/meminfo; }
(
    peak=0
    while :; do
        used=$(in_use)
        [ "$used" -le "$peak" ] || { peak=$used; echo "$peak" >/tmp/peak-memory; }
        sleep 5
    done
) &
sampler=$!

status=0
"$qc_tree/scripts/run-ctest.sh" x86 "${qc_ctest_args[@]}" || status=$?
cp "$qc_tree/build/x86/ctest.log" /job/ctest.log
kill "$sampler"
say "at most $(cat /tmp/peak-memory) MiB of memory in use"
finish "$status"
