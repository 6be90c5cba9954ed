# Sourced by the Wine harness scripts: the environment of one Wine state folder.
# $1: the state folder (the build tree's wine/), which holds the prefix and the display number.
qc_wine_state=$1
export WINEPREFIX="$qc_wine_state/prefix"
export WINEDEBUG=-all
export WINEARCH=win64
# No Mono or Gecko installer dialogs while the prefix boots.
export WINEDLLOVERRIDES="mscoree,mshtml="
if [ -f "$qc_wine_state/display" ]; then
    DISPLAY=$(cat "$qc_wine_state/display")
    export DISPLAY
fi
qc_wine64=/usr/lib/wine/wine64
# The loader that starts a program: Wine's 32-bit one for a 32-bit (i386) Windows program, else
# the 64-bit one (which also runs Wine's own programs named without a path, such as wineboot).
qc_loader() {
    local header machine
    header=$(od -An -tu4 -j60 -N4 "$1" 2>/dev/null) && [ -n "$header" ] &&
        machine=$(od -An -tx2 -j$((header + 4)) -N2 "$1" 2>/dev/null) && [ "${machine// /}" = 014c ] &&
        { echo /usr/lib/wine/wine; return; }
    echo "$qc_wine64"
}
