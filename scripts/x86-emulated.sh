#!/usr/bin/env bash
# Runs the x86 build's tests in an emulated PC, for machines whose kernel runs no 32-bit code:
# boots the guest of scripts/x86-guest-image.sh (made once, then cached), gives it the tree
# (sources, scripts and the x86 build's programs), runs scripts/run-ctest.sh x86 in it as the test
# command does, copies build/x86/ctest.log back, powers it off and exits with ctest's status.
#
#   scripts/x86-emulated.sh [CTEST ARGS...]
#
# QC_GUEST_CPUS: the guest's CPUs (default: the CPUs this process may use). QC_GUEST_MEMORY: its
# memory (default 6G). QC_GUEST_TIME_LIMIT: seconds after which the guest is ended (default 5400).
# The guest ends with this command, however it ends.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
cpus=${QC_GUEST_CPUS:-$(nproc)}
memory=${QC_GUEST_MEMORY:-6G}
limit=${QC_GUEST_TIME_LIMIT:-5400}
say() { echo "[x86-emulated] $*"; }

image=$("$here/scripts/x86-guest-image.sh")
# Held while the guest runs, so that a newer guest's build does not remove this one.
exec {image_lock}<"$image.lock"
flock -s "$image_lock"
job=$(mktemp -d "${TMPDIR:-/tmp}/qc-x86-job.XXXXXX")
qemu=""
end() {
    [ -z "$qemu" ] || kill "$qemu" 2>/dev/null || true
    rm -rf "$job"
}
trap end EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# The tree as the tests see it: every source and script, and of the x86 build what the tests
# run and read (the programs beside their data, ctest's files), not what only built them.
start=$SECONDS
tar -C / -cf "$job/tree.tar" --exclude="${here#/}/.git" --exclude="${here#/}/build" "${here#/}"
tar -C / -rf "$job/tree.tar" --exclude='CMakeFiles' --exclude='*.obj' --exclude='*.a' --exclude='.ninja_*' \
    --exclude="${here#/}/build/x86/wine" --exclude="${here#/}/build/x86/ctest.log" "${here#/}/build/x86"
cp "$here/scripts/x86-guest-job.sh" "$job/run"
# The guest's pace, which chooses the real-time cases that it runs, is measured by a native probe.
cc -O2 -static -o "$job/pace" "$here/scripts/guest-pace.c" ||
    say "the pace probe did not build: the guest runs no real-time playouts of several hosts"
{
    printf 'qc_tree=%q\n' "$here"
    printf 'qc_ctest_args=('
    printf '%q ' "$@"
    printf ')\n'
} >"$job/env"
say "tree packed in $((SECONDS - start)) s ($(($(stat -c %s "$job/tree.tar") >> 20)) MiB); booting $cpus CPUs, $memory"

# The CPU model that the guest's kernel and Wine both run on (-cpu max oopses when Wine starts).
# The root image is never written (snapshot); the guest has no network device. A parent's death
# ends the child at each step (timeout, then qemu), so the guest ends with this script.
start=$SECONDS
setpriv --pdeathsig KILL -- timeout -s KILL "$limit" setpriv --pdeathsig KILL -- \
    qemu-system-x86_64 -accel tcg,thread=multi -cpu qemu64,+ssse3,+sse4.1,+sse4.2,+popcnt \
    -smp "$cpus" -m "$memory" -nodefaults -no-reboot -display none -serial stdio -monitor none \
    -kernel "$image/vmlinuz" -initrd "$image/initrd.img" \
    -append "root=/dev/vda rw console=ttyS0 init=/sbin/qc-init quiet loglevel=3 panic=1" \
    -drive "file=$image/root.img,format=raw,if=virtio,snapshot=on" \
    -virtfs "local,path=$job,mount_tag=job,security_model=none,id=job" </dev/null &
qemu=$!
status=0
wait "$qemu" || status=$?
qemu=""
[ "$status" -ne 137 ] || say "!!! the guest ran out of its $limit s and was ended !!!"
say "guest ended after $((SECONDS - start)) s"

[ -f "$job/ctest.log" ] && cp "$job/ctest.log" "$here/build/x86/ctest.log"
[ -f "$job/status" ] || { say "the guest ended without a result"; exit 1; }
exit "$(cat "$job/status")"
