#!/usr/bin/env bash
# End-to-end tests of Lumora.exe under Wine + Xvfb:
#     tools/e2e.sh [--build-dir DIR] [--dpi N] [test...]   (default: all tests)
# Without --build-dir the Windows build in build/win is configured and built
# first; with it (as ctest calls it) the programs are taken from DIR as they
# are. Each run gets its own Xvfb and its own clone of the test prefix, so
# runs can go side by side; the driver starts every test in a fresh folder.
# --dpi sets the clone's system DPI (LogPixels, 96 at 100 %) and gives the
# run a 1920x1200 screen, room for the window at 200 %. The pixels test
# leaves a picture of the main window in build/, the dpi test one named
# after its DPI.
# E2E_TIMEOUT (seconds, default 280) bounds the driver for longer runs.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)
. "$here/wine-session.sh"

build=
dpi=
while [ $# -ge 2 ]; do
    case $1 in
    --build-dir) build=$(cd "$2" && pwd) ;;
    --dpi) dpi=$2 ;;
    *) break ;;
    esac
    shift 2
done
tests=("$@")
[ ${#tests[@]} -eq 0 ] && tests=(all)

if [ -z "$build" ]; then
    build=$root/build/win
    . "$here/win-build.sh"
    win_build "$build" Lumora e2e_driver || { echo "e2e: build failed" >&2; exit 1; }
fi
exe=$build/lumora/Lumora.exe
driver=$build/e2e/e2e_driver.exe
[ -f "$exe" ] && [ -f "$driver" ] || { echo "e2e: $exe or $driver missing" >&2; exit 1; }

# The run folder is named after the tests, kept short: the program's paths
# under it must stay within Windows' 260 characters.
name=$(IFS=_; echo "${tests[*]}")
[ ${#name} -gt 40 ] && name="${tests[0]}-and-$((${#tests[@]} - 1))-more"
work=$root/build/e2e-runs/$name-$$
mkdir -p "$work"
log=$work/driver.log

[ -n "$dpi" ] && export LUMORA_SCREEN=1920x1200x24
wine_session_start || exit 1
if [ -n "$dpi" ]; then
    # Read when the Wine session starts: the server stops, so the driver's
    # start begins a session with the new value.
    wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$dpi" /f >/dev/null 2>&1
    wineserver -k >/dev/null 2>&1
    wineserver -w >/dev/null 2>&1
fi
timeout "${E2E_TIMEOUT:-280}" wine "$driver" "$(zpath "$exe")" "$(zpath "$work")" "${tests[@]}" </dev/null >"$log" 2>&1
rc=$?
cat "$log"
[ $rc -eq 124 ] && echo "e2e: the driver timed out"

for bmp in "$work"/main_window*.bmp; do
    [ -f "$bmp" ] || continue
    shot=$(basename "$bmp" .bmp)
    bmp_to_png "$bmp" "$root/build/e2e-${shot//_/-}.png"
done
[ $rc -eq 0 ] && rm -rf "$work"
exit $rc
