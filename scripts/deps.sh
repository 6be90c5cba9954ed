#!/usr/bin/env bash
# Cross-builds the outside libraries that the kit links (tinyxml2, GLEW, FFmpeg with dav1d) from
# Debian's source packages into a cache folder outside the work tree, keyed by package version
# and architecture, and for a library with a configuration of its own by a short hash of that too.
# A build that is already in the cache is skipped.
#
#   scripts/deps.sh            build what is missing, then write the CMake include files
#
# QC_DEPS_CACHE overrides the cache folder (default ~/.cache/quorincard-deps). For each
# architecture the script writes build/deps-<arch>.cmake in the work tree, which the kit's CMake
# tree reads through -DQC_DEPS_FILE=... Several work trees may run the script at once on one
# cache: each run fetches and builds in a folder of its own, and one entry is built by one run
# at a time while the others wait for it.
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
cache=${QC_DEPS_CACHE:-$HOME/.cache/quorincard-deps}
jobs=$(nproc)
mkdir -p "$cache" "$here/build"
run=$(mktemp -d "$cache/run.XXXXXX")
trap 'rm -rf "$run"' EXIT
sudo=""
[ "$(id -u)" -eq 0 ] || sudo=sudo

log() { printf '[deps] %s\n' "$*"; }

ensure_deb_src() {
    if grep -rqsE '^(Types:.*deb-src|deb-src )' /etc/apt/sources.list /etc/apt/sources.list.d/; then
        return
    fi
    log "adding a deb-src entry for bookworm"
    $sudo tee /etc/apt/sources.list.d/quorincard-deb-src.sources >/dev/null <<'EOF'
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: bookworm bookworm-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
EOF
    $sudo apt-get update -q
}

source_version() {
    apt-cache showsrc --only-source "$1" | awk '/^Version:/ {print $2}' | sort -V | tail -n 1
}

# A version as a folder name: the epoch's colon would break make's rules.
version_key() { echo "${1//:/_}"; }

# fetch_source NAME VERSION DEST: unpacks Debian's source package (with its patches) into DEST.
fetch_source() {
    local name=$1 version=$2 dest=$3 work
    work=$(mktemp -d "$run/fetch.XXXXXX")
    (cd "$work" && apt-get source -q "$name=$version" >"$work.log" 2>&1) ||
        { tail -n 20 "$work.log" >&2; echo "[deps] fetching $name failed" >&2; exit 1; }
    mv "$(find "$work" -mindepth 1 -maxdepth 1 -type d | head -n 1)" "$dest"
    rm -rf "$work"
}

toolchain() { echo "$here/cmake/toolchain-mingw-$1.cmake"; }
triple() { [ "$1" = x64 ] && echo x86_64-w64-mingw32 || echo i686-w64-mingw32; }

# cmake_dep ARCH SOURCE PREFIX [CMAKE ARGS...]: a release build of a CMake project, installed.
cmake_dep() {
    local arch=$1 src=$2 prefix=$3 build=$2/build-qc-$1
    shift 3
    cmake -S "$src" -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$(toolchain "$arch")" \
        -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" "$@"
    cmake --build "$build" -j "$jobs"
    cmake --install "$build"
}

build_tinyxml2() {
    cmake_dep "$1" "$2" "$3" -DBUILD_SHARED_LIBS=OFF -Dtinyxml2_BUILD_TESTING=OFF -DBUILD_TESTING=OFF
}

build_glew() {
    cmake_dep "$1" "$2/build/cmake" "$3" -DBUILD_UTILS=OFF -DGLEW_REGAL=OFF -DGLEW_OSMESA=OFF
}

# The AV1 decoder, a static library linked into FFmpeg's libavcodec DLL (its own Win32 threads,
# no runtime DLL of its own).
dav1d_options() {
    printf '%s\n' --buildtype=release --default-library=static --libdir=lib -Denable_tools=false \
        -Denable_examples=false -Denable_tests=false -Denable_docs=false
}

# Meson's cross file for ARCH.
dav1d_cross_file() {
    local t cpu
    t=$(triple "$1")
    [ "$1" = x64 ] && cpu=x86_64 || cpu=x86
    printf '%s\n' "[binaries]" "c = '$t-gcc-posix'" "ar = '$t-ar'" "strip = '$t-strip'" \
        "windres = '$t-windres'" "nasm = 'nasm'" "[host_machine]" "system = 'windows'" \
        "cpu_family = '$cpu'" "cpu = '$cpu'" "endian = 'little'"
}

config_dav1d() { dav1d_options; dav1d_cross_file "$1"; }

build_dav1d() {
    local arch=$1 src=$2 prefix=$3 build=$2/build-qc-$1 options
    mapfile -t options < <(dav1d_options)
    dav1d_cross_file "$arch" >"$src/cross-$arch.txt"
    meson setup "$build" "$src" --cross-file "$src/cross-$arch.txt" --prefix="$prefix" "${options[@]}"
    ninja -C "$build" -j "$jobs"
    meson install -C "$build"
}

# Every native decoder, demuxer, parser and bitstream filter, the file and pipe protocols, zlib
# (PNG, TIFF, OpenEXR, compressed QuickTime and Matroska headers), dav1d for AV1, and the NVIDIA
# decoders on the NVIDIA codec headers (FFmpeg loads the driver's library at run time).
ffmpeg_options() {
    printf '%s\n' --target-os=mingw32 --arch=x86_64 --cross-prefix="$(triple "$1")-" \
        --enable-shared --disable-static --disable-programs --disable-doc --disable-debug \
        --disable-avdevice --disable-avfilter --disable-postproc --disable-network \
        --disable-encoders --disable-muxers --disable-protocols --enable-protocol=file,pipe \
        --enable-zlib --enable-libdav1d --enable-ffnvcodec --enable-cuvid --pkg-config=pkg-config
}

ffnvcodec_version() { dpkg-query -W -f='${Version}' libffmpeg-nvenc-dev; }
zlib_version() { dpkg-query -W -f='${Version}' libz-mingw-w64-dev; }

# The cache entry of a library built earlier in this run for ARCH.
dep_prefix() {
    local var="QC_DEP_${1}_$2"
    [ -n "${!var:-}" ] || { echo "[deps] $1 ($2) must be built before what needs it" >&2; exit 1; }
    echo "${!var}"
}

config_ffmpeg() {
    ffmpeg_options "$1"
    echo "ffnvcodec $(ffnvcodec_version)"
    echo "zlib $(zlib_version)"
    echo "dav1d $(basename "$(dep_prefix dav1d "$1")")"
}

# A pkg-config folder that knows only what FFmpeg links, so that configure sees none of the
# host's other headers and libraries: the NVIDIA codec headers, from a folder that holds them
# alone; zlib's static library, from a folder that holds it alone (beside it in the mingw
# folder lies the import library of a DLL); and dav1d's own file.
ffmpeg_pkgconfig() {
    local dir=$1 arch=$2
    mkdir -p "$dir/include" "$dir/zlib"
    ln -sfn /usr/include/ffnvcodec "$dir/include/ffnvcodec"
    printf 'includedir=%s\nName: ffnvcodec\nDescription: NVIDIA codec headers\nVersion: %s\nCflags: -I${includedir}\n' \
        "$dir/include" "$(ffnvcodec_version | sed 's/-[^-]*$//')" >"$dir/ffnvcodec.pc"
    ln -sfn "/usr/$(triple "$arch")/lib/libz.a" "$dir/zlib/libz.a"
    printf 'libdir=%s\nName: zlib\nDescription: zlib, static\nVersion: %s\nLibs: -L${libdir} -lz\n' \
        "$dir/zlib" "$(zlib_version | sed 's/[+-].*$//')" >"$dir/zlib.pc"
    ln -sfn "$(dep_prefix dav1d "$arch")/lib/pkgconfig/dav1d.pc" "$dir/dav1d.pc"
}

build_ffmpeg() {
    local arch=$1 src=$2 prefix=$3 build=$2/build-$1 options
    mapfile -t options < <(ffmpeg_options "$arch")
    ffmpeg_pkgconfig "$src/pkgconfig-$arch" "$arch"
    mkdir -p "$build"
    (cd "$build" && PKG_CONFIG_LIBDIR="$src/pkgconfig-$arch" PKG_CONFIG_PATH="" \
        "$src/configure" --prefix="$prefix" "${options[@]}")
    make -C "$build" -j "$jobs"
    make -C "$build" install
}

# entry_key NAME VERSION ARCH: the cache entry's name; a library with a configuration
# (config_NAME) adds a short hash of it, so that another configuration builds anew.
entry_key() {
    local key
    key=$(version_key "$2")
    if declare -F "config_$1" >/dev/null; then
        key="$key-$("config_$1" "$3" | sha256sum | cut -c1-10)"
    fi
    echo "$key"
}

# dep NAME ARCH...: builds NAME for each ARCH unless its entry is already in the cache.
dep() {
    local name=$1; shift
    local version key src arch prefix lock
    version=$(source_version "$name")
    [ -n "$version" ] || { echo "[deps] no source package $name" >&2; exit 1; }
    for arch in "$@"; do
        key=$(entry_key "$name" "$version" "$arch")
        prefix="$cache/$arch/$name-$key"
        eval "QC_DEP_${name}_$arch=\$prefix"
        [ -f "$prefix/.built" ] && { log "$name $version ($arch): cached"; continue; }
        mkdir -p "$cache/$arch"
        exec {lock}>"$prefix.lock"
        flock "$lock"
        if [ -f "$prefix/.built" ]; then
            log "$name $version ($arch): built by another run"
        else
            src="$run/$name-$(version_key "$version")"
            [ -d "$src" ] || { log "$name $version: fetching source"; fetch_source "$name" "$version" "$src"; }
            log "$name $version ($arch): building"
            local start=$SECONDS build_log="$prefix.log"
            rm -rf "$prefix"
            if ! "build_$name" "$arch" "$src" "$prefix" >"$build_log" 2>&1; then
                tail -n 40 "$build_log" >&2
                echo "[deps] $name ($arch) failed; the whole log is $build_log" >&2
                exit 1
            fi
            touch "$prefix/.built"
            log "$name $version ($arch): built in $((SECONDS - start)) s"
        fi
        exec {lock}>&-
    done
}

write_cmake_file() {
    local arch=$1 file="$here/build/deps-$1.cmake"
    {
        echo "# Written by scripts/deps.sh: where the cross-built outside libraries are."
        local name var
        for name in tinyxml2 glew ffmpeg; do
            var="QC_DEP_${name}_$arch"
            [ -n "${!var:-}" ] && echo "set(QC_${name^^}_ROOT \"${!var}\")"
        done
    } >"$file.tmp"
    mv "$file.tmp" "$file"
}

ensure_deb_src
dep tinyxml2 x64
dep glew x64 x86
dep dav1d x64
dep ffmpeg x64
write_cmake_file x64
write_cmake_file x86
