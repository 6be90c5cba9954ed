#!/usr/bin/env bash
# Installs the Debian packages that building and testing the kit need, when any is missing.
set -euo pipefail
packages=(
    cmake ninja-build make nasm dpkg-dev pkg-config
    g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix mingw-w64-tools
    wine wine64 xvfb xauth fonts-wqy-microhei
    googletest clang libclang-rt-14-dev libwine-dev
    ffmpeg libffmpeg-nvenc-dev
)
missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
sudo=""
[ "$(id -u)" -eq 0 ] || sudo=sudo
echo "[packages] installing ${missing[*]}"
$sudo apt-get update -q >/dev/null
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends "${missing[@]}" >/dev/null
