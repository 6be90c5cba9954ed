#!/usr/bin/env bash
# Installs the Debian packages that building and testing the kit need, when any is missing; and
# for the x86 build's tests Wine's 32-bit side (wine32:i386) where the machine runs 32-bit code,
# the PC emulator and debootstrap where it does not.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
packages=(
    cmake ninja-build meson make nasm dpkg-dev pkg-config binutils
    g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix mingw-w64-tools
    wine wine64 xvfb xauth fonts-wqy-microhei
    googletest clang libclang-rt-14-dev libwine-dev
    ffmpeg libffmpeg-nvenc-dev libz-mingw-w64-dev
)
installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"; }
sudo=""
[ "$(id -u)" -eq 0 ] || sudo=sudo
# install_missing [--with-recommends] PACKAGE...: installs those that are not installed.
install_missing() {
    local recommends=--no-install-recommends p missing=()
    [ "$1" != --with-recommends ] || { recommends=--install-recommends; shift; }
    for p in "$@"; do
        installed "$p" || missing+=("$p")
    done
    [ ${#missing[@]} -gt 0 ] || return 0
    echo "[packages] installing ${missing[*]}"
    $sudo apt-get update -q >/dev/null
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q "$recommends" "${missing[@]}" >/dev/null
}

install_missing "${packages[@]}"

# Wine's 32-bit side only where 32-bit code runs: elsewhere the wow64 prefix it brings could not
# start its 32-bit half, and the x86 tests run in an emulated PC (scripts/x86-emulated.sh). Its
# recommended 32-bit libraries (Mesa's OpenGL, the X extensions) are what Wine's 32-bit side
# loads at run time for the previews and windows that the tests open.
if "$here/scripts/i386-check.sh" >/dev/null; then
    dpkg --print-foreign-architectures | grep -qx i386 || $sudo dpkg --add-architecture i386
    install_missing --with-recommends wine32:i386
else
    install_missing qemu-system-x86 debootstrap
fi
