#!/usr/bin/env bash
# Whether this machine runs 32-bit x86 code, which Wine's 32-bit side needs: a tiny i386 program
# is assembled, linked and run once. Exit 0 when it runs; otherwise prints why on one line and
# exits 1 (some kernels refuse 32-bit programs with "Exec format error").
#   scripts/i386-check.sh
set -euo pipefail
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# exit(42) through the 32-bit system call gate
printf '.globl _start\n_start:\n\tmovl $1, %%eax\n\tmovl $42, %%ebx\n\tint $0x80\n' >"$work/exit42.s"
if ! as --32 -o "$work/exit42.o" "$work/exit42.s" 2>/dev/null ||
    ! ld -m elf_i386 -o "$work/exit42" "$work/exit42.o" 2>/dev/null; then
    echo "no i386 program could be built (binutils' as --32 and ld -m elf_i386)"
    exit 1
fi
status=0
said=$("$work/exit42" 2>&1) || status=$?
[ "$status" -eq 42 ] && exit 0
said=${said##*: }
echo "the kernel does not run 32-bit programs (an i386 program: ${said:-exit status $status})"
exit 1
