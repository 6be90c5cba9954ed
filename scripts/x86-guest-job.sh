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

# The real-time playouts of several 1080p hosts at once, each with the blocks a second that its
# hosts send together, run only where this PC keeps up with them: with 6 CPUs or more, and with
# 35 round trips a second of /job/pace (four pairs at once) for each block a second. Measured on
# 16 emulated CPUs: the pace was about 7,800 on an idle machine, where both played, and about
# 4,300 on one whose CPUs were all busy with other work, where the 110 blocks a second of four
# 1080p25 and 29.97 hosts played and the 145 of two 1080p60 hosts and a 1080p25 one fell behind.
realtime_cases=("PlayoutRoadTest[.]ScheduledFramesAndAudioReachTheCard 110"
    "PlayoutRoadTest[.]HostsThatKeepSixtyFramesAhead 145")
trips_per_block=35
pace=0
if [ -x /job/pace ]; then
    pace=$(for _ in 1 2 3; do /job/pace; done | sed -n 's/^round_trips=//p' | sort -n | sed -n 2p)
fi
left_out=""
for c in "${realtime_cases[@]}"; do
    name=${c% *}
    blocks=${c##* }
    if [ "$(nproc)" -lt 6 ] || [ "${pace:-0}" -lt $((blocks * trips_per_block)) ]; then
        left_out+="${left_out:+|}^$name"
    fi
done
if [ -n "$left_out" ]; then
    say "!!! $(nproc) CPUs, ${pace:-0} round trips a second: the real-time playouts that this PC cannot keep up" \
        "with are left out ($left_out; each needs 6 CPUs and $trips_per_block round trips a second for each" \
        "block a second of its hosts) !!!"
    qc_ctest_args+=(-E "$left_out")
else
    say "$(nproc) CPUs, $pace round trips a second: the real-time playouts of several hosts run"
fi

status=0
"$qc_tree/scripts/run-ctest.sh" x86 "${qc_ctest_args[@]}" || status=$?
cp "$qc_tree/build/x86/ctest.log" /job/ctest.log
kill "$sampler"
say "at most $(cat /tmp/peak-memory) MiB of memory in use"
finish "$status"
