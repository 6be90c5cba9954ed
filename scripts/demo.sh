#!/usr/bin/env bash
# The demo: installs what is missing, builds the kit, installs and starts the card management
# service under Wine with the simulated cards (the shipped description), runs a scripted client
# session through the client library and prints what the simulated card received, registers the
# DeckLink-compatible server and lists the send ports through a DeckLink host, shows QuorinPlay
# and runs its output test into the simulated card, then stops and uninstalls the service.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
"$here/scripts/packages.sh"
"$here/scripts/deps.sh" >/dev/null
"$here/scripts/build.sh" x64 >/dev/null

bin="$here/build/x64/bin"
state="$here/build/x64/wine"
demo="$here/build/x64/demo"
rm -rf "$demo"
mkdir -p "$demo"
for f in QuorinCardManageService_x64.exe libZRCardApi_x64.dll simcard.ini CrashRpt.dll ZRCardFilter.x64.dll \
         libZRCardCrossApi_x64.dll demo_session.exe ZRDeckLink.x64.dll dlk_host.exe QuorinPlay.exe Picturo.dll \
         libTestSignal.dll demo_play_output.exe screen_grab.exe; do
    cp "$bin/$f" "$demo/"
done
# libTestSignal's FFmpeg libraries.
cp "$bin"/av*.dll "$bin"/sw*.dll "$bin"/libwinpthread-1.dll "$demo/"
cp -r "$bin/Dictionary" "$demo/"

"$here/scripts/wine-harness.sh" start "$state"
run() { "$here/scripts/wine-run.sh" "$state" "$@" | tr -d '\r'; }
service="$demo/QuorinCardManageService_x64.exe"
server='Z:'$(echo "$demo/ZRDeckLink.x64.dll" | tr / '\\')
cleanup() {
    run regsvr32 /s /u "$server" >/dev/null || true
    run "$service" /stop >/dev/null || true
    sleep 1
    run "$service" /uninstall >/dev/null || true
    "$here/scripts/wine-harness.sh" stop "$state"
}
trap cleanup EXIT

run "$service" /install
run "$service" /start
echo
run "$demo/demo_session.exe"
echo
# The DeckLink-compatible server registered with regsvr32, and a DeckLink host listing the
# send ports the way such a host sees them.
run regsvr32 /s "$server"
run "$demo/dlk_host.exe" list
echo

# The timecode's font family is not in Wine: it is mapped to the machine's CJK font, as the
# glyph tests do, so that the output test below burns in visible digits.
fonts="$demo/fonts.reg"
printf '\xff\xfe' >"$fonts"
printf 'Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\Software\\Wine\\Fonts\\Replacements]\r\n"黑体"="WenQuanYi Micro Hei"\r\n' |
    iconv -f UTF-8 -t UTF-16LE >>"$fonts"
run regedit /s "Z:${fonts//\//\\}"

# The test application beside the service for a few seconds, with a screenshot of its window.
# Started straight through the Wine loader, so that its pid is the program's own.
(
    # shellcheck source=wine-env.sh
    . "$here/scripts/wine-env.sh" "$state"
    exec "$qc_wine64" "$demo/QuorinPlay.exe" </dev/null >/dev/null 2>&1
) &
play=$!
sleep 6
shot="$here/build/quorinplay.png"
run "$demo/screen_grab.exe" "Z:${shot//\//\\}" && echo "[demo] QuorinPlay with live channels: build/quorinplay.png"
kill "$play" 2>/dev/null || true
wait "$play" 2>/dev/null || true
echo

# QuorinPlay's output test: frames leave the program and arrive at the simulated card.
shot="$here/build/quorinplay_output.png"
run "$demo/demo_play_output.exe" "Z:${shot//\//\\}" && echo "[demo] QuorinPlay's output test while it sends: build/quorinplay_output.png"
echo
run "$service" /stop
