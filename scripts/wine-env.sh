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
