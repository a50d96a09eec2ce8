#!/usr/bin/env bash
# The run command (make run): installs what is missing, builds Lumora.exe,
# lays out build/run/ with Lumora.exe, dImport.txt and ReadMe.htm (the data
# files are kept beside them) and starts the program under Wine.
# With a DISPLAY it runs until you close it. Without one it starts its own
# Xvfb, waits for the first paint, saves a screenshot of the window, prints
# its path and closes the program through its own Exit command.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)
cd "$root"

bash "$here/deps.sh"
build=${LUMORA_WIN_BUILD:-$root/build/win}
echo "building Lumora.exe in $build"
. "$here/win-build.sh"
win_build "$build" Lumora e2e_driver

ready=$root/build/run
mkdir -p "$ready"
cp "$build/lumora/Lumora.exe" "$build/lumora/dImport.txt" "$build/lumora/ReadMe.htm" "$ready/"
echo "ready folder: $ready"

# A clone of its own: stopping this run's wineserver must never touch a
# test run that shares the test prefix. The program keeps its data in the
# ready folder, so nothing of value stays in the clone.
. "$here/wine-session.sh"
had_display=${DISPLAY:-}
wine_session_start --use-display
if [ -n "$had_display" ]; then
    cd "$ready"
    wine "$ready/Lumora.exe"
    exit 0
fi

shots=$root/build/run-shot
mkdir -p "$shots"
rm -f "$shots/lumora.bmp"
wine "$build/e2e/e2e_driver.exe" "$(zpath "$ready/Lumora.exe")" "$(zpath "$shots")" show \
    </dev/null >"$shots/show.log" 2>&1 || { cat "$shots/show.log"; exit 1; }
bmp_to_png "$shots/lumora.bmp" "$root/build/lumora-window.png"
echo "Lumora ran headless and was closed through its Exit command; its data is in $ready"
