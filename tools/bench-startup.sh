#!/usr/bin/env bash
# Start-up benchmark of Lumora.exe under Wine + Xvfb:
#     tools/bench-startup.sh [runs]      (default 7)
# Lays out a folder whose word store holds 100,000 words (seeded once from a
# generated dImport.txt), then times, alternately, an empty Win32 window and
# Lumora.exe from process creation to the first paint, and prints both
# medians and their ratio (target: at most 1.5).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)
runs=${1:-7}
build=${LUMORA_WIN_BUILD:-$root/build/win}
. "$here/win-build.sh"
win_build "$build" Lumora e2e_driver e2e_empty_window

. "$here/wine-session.sh"
wine_session_start

dir=$root/build/bench-startup
mkdir -p "$dir"
cp "$build/lumora/Lumora.exe" "$dir/"
if [ ! -f "$dir/LUDB.lbf" ]; then
    rm -f "$dir/dLumora.dat"
    awk 'BEGIN { for (i = 0; i < 100000; i++) printf "word%06d\r\n", i }' >"$dir/dImport.txt"
fi

wine "$build/e2e/e2e_driver.exe" "$(zpath "$dir/Lumora.exe")" "$(zpath "$dir")" bench-startup \
    "$(zpath "$build/e2e/e2e_empty_window.exe")" "$(zpath "$dir")\\" "$runs" </dev/null
