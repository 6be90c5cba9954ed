#!/usr/bin/env bash
# Makes the emulated PC's system once and keeps it in the dependency cache: a Debian 12 guest
# (debootstrap from the machine's own mirror) with a kernel, Wine's 64-bit and 32-bit sides,
# ctest, Xvfb and the tests' CJK font, written into an ext4 image beside the kernel and initrd
# that boot it. The entry is keyed by the versions of those packages and by a short hash of the
# recipe below; an entry that is already in the cache is reused. Prints the entry's folder.
#
#   scripts/x86-guest-image.sh
#
# Its PID 1 mounts the share named "job" and runs the script "run" in it with the console as its
# output, then powers the guest off (scripts/x86-emulated.sh writes that share).
set -euo pipefail
cache=${QC_DEPS_CACHE:-$HOME/.cache/quorincard-deps}
log() { printf '[guest-image] %s\n' "$*" >&2; }
sudo=""
[ "$(id -u)" -eq 0 ] || sudo=sudo

# What the guest holds: installed without their recommends, wine32 with them (the 32-bit Mesa
# and X libraries that Wine's 32-bit side loads at run time).
packages=(linux-image-amd64 wine wine64 cmake xvfb xauth fonts-wqy-microhei iproute2 kmod)
recommended=(wine32:i386)

guest_init() {
    cat <<'EOF'
#!/bin/sh
# PID 1 of the test guest: runs the job that the host shares, then powers off.
mountpoint -q /proc || mount -t proc proc /proc
mountpoint -q /sys || mount -t sysfs sys /sys
mountpoint -q /dev || mount -t devtmpfs dev /dev
echo 1 >/proc/sys/kernel/printk
modprobe -q 9pnet_virtio
modprobe -q 9p
mkdir -p /job
if mount -t 9p -o trans=virtio,version=9p2000.L,msize=1048576 job /job; then
    /bin/bash /job/run </dev/console >/dev/console 2>&1
else
    echo "[guest] the job share did not mount" >/dev/console
fi
sync
echo o >/proc/sysrq-trigger
sleep 60
EOF
}

# dpkg's settings while the guest is made: no fsync (a failed build starts again from nothing),
# no manuals, documents or translations (nothing in the guest reads them).
dpkg_settings() {
    printf '%s\n' force-unsafe-io 'path-exclude=/usr/share/man/*' 'path-exclude=/usr/share/doc/*' \
        'path-exclude=/usr/share/locale/*' 'path-exclude=/usr/share/info/*'
}

# The guest's initrd holds just what mounts its root: the virtio disk and ext4.
initramfs_modules() { printf '%s\n' virtio_pci virtio_blk ext4; }

recipe() {
    echo "debootstrap --variant=minbase bookworm"
    echo "packages ${packages[*]}"
    echo "recommended ${recommended[*]}"
    guest_init
    dpkg_settings
    initramfs_modules
}

# The machine's Debian repositories of bookworm, as "URI SUITE" lines.
repositories() {
    apt-get indextargets --format '$(REPO_URI) $(CODENAME)' 'Created-By: Packages' 'Component: main' |
        grep -E ' bookworm(-[a-z]+)?$' | sort -u
}

candidate() { apt-cache policy "$1" | awk '/Candidate:/ {print $2}'; }

entry_key() {
    local p versions=""
    for p in linux-image-amd64 wine cmake xvfb; do versions+="$p=$(candidate "$p") "; done
    echo "$(echo "$versions" | sha256sum | cut -c1-10)-$(recipe | sha256sum | cut -c1-10)"
}

# build ROOT IMAGE_DIR: the guest's files under ROOT, then its image, kernel and initrd in IMAGE_DIR.
# Runs in a mount namespace of its own, so that the chroot's mounts end with it.
build() {
    local root=$1 out=$2 mirror
    mirror=$(repositories | awk '$2 == "bookworm" {print $1; exit}')
    [ -n "$mirror" ] || { log "no bookworm repository in the machine's apt sources"; return 1; }
    log "debootstrap from $mirror"
    mkdir -p "$root/etc/dpkg/dpkg.cfg.d"
    dpkg_settings >"$root/etc/dpkg/dpkg.cfg.d/qc-guest"
    debootstrap --variant=minbase bookworm "$root" "$mirror" >"$out.log" 2>&1 ||
        { tail -n 20 "$out.log" >&2; return 1; }
    repositories | awk '{print "deb " $1 " " $2 " main"}' >"$root/etc/apt/sources.list"
    # No service starts inside the chroot, and the initrd is made once, at the end.
    printf '#!/bin/sh\nexit 101\n' >"$root/usr/sbin/policy-rc.d"
    chmod +x "$root/usr/sbin/policy-rc.d"
    mkdir -p "$root/etc/initramfs-tools/conf.d"
    echo MODULES=list >"$root/etc/initramfs-tools/conf.d/qc-guest"
    initramfs_modules >"$root/etc/initramfs-tools/modules"
    mount -t proc proc "$root/proc"
    mount --rbind /dev "$root/dev"
    mount --rbind /sys "$root/sys"
    log "installing ${packages[*]} ${recommended[*]}"
    chroot "$root" /bin/sh -ec '
        export DEBIAN_FRONTEND=noninteractive
        dpkg-divert --local --rename --add /usr/sbin/update-initramfs
        ln -s /bin/true /usr/sbin/update-initramfs
        dpkg --add-architecture i386
        apt-get update -q
        apt-get install -y -q --no-install-recommends -o Dpkg::Options::=--force-confold $1
        apt-get install -y -q --install-recommends -o Dpkg::Options::=--force-confold $2
        apt-get clean
        rm /usr/sbin/update-initramfs
        dpkg-divert --local --rename --remove /usr/sbin/update-initramfs
        update-initramfs -c -k all
    ' - "${packages[*]}" "${recommended[*]}" >>"$out.log" 2>&1 || { tail -n 20 "$out.log" >&2; return 1; }
    umount -R "$root/dev" "$root/sys" "$root/proc"
    rm -rf "$root/var/lib/apt/lists/"* "$root/usr/sbin/policy-rc.d" "$root/etc/dpkg/dpkg.cfg.d/qc-guest"
    chroot "$root" dpkg-query -W >"$out/packages.txt"
    guest_init >"$root/sbin/qc-init"
    chmod +x "$root/sbin/qc-init"
    cp "$(readlink -f "$root/vmlinuz")" "$out/vmlinuz"
    cp "$(readlink -f "$root/initrd.img")" "$out/initrd.img"
    # The files and a fifth more room, for what the tests write outside their tmpfs.
    local mib
    mib=$(du -sm "$root" | cut -f1)
    log "writing the image (${mib} MiB of files)"
    truncate -s "$((mib * 6 / 5 + 256))M" "$out/root.img"
    mke2fs -q -t ext4 -L qcguest -d "$root" "$out/root.img"
}

# Inside its own mount namespace (see build).
if [ "${1:-}" = --build ]; then
    build "$2" "$3"
    exit
fi

key=$(entry_key)
entry="$cache/guest/x86-$key"
mkdir -p "$cache/guest"
exec {lock}>"$entry.lock"
# Shared while the entry is read (running guests hold it so too), alone while it is made.
flock -s "$lock"
[ -f "$entry/.built" ] || flock "$lock"
if [ -f "$entry/.built" ]; then
    log "cached ($entry)"
else
    start=$SECONDS
    $sudo rm -rf "$entry" "$entry.root"
    mkdir -p "$entry"
    log "making the guest image $entry"
    status=0
    $sudo unshare -m "$0" --build "$entry.root" "$entry" || status=$?
    $sudo rm -rf "$entry.root"
    [ "$status" -eq 0 ] || { log "failed; the log is $entry.log"; exit 1; }
    touch "$entry/.built"
    log "made in $((SECONDS - start)) s"
    # Older guests are several GB each: those that no run holds go.
    for old in "$cache"/guest/x86-*.lock; do
        [ "$old" != "$entry.lock" ] || continue
        ( flock -n 9 && rm -rf "${old%.lock}" "${old%.lock}.log" "$old" ) 9<"$old" || true
    done
fi
echo "$entry"
