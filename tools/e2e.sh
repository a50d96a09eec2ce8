#!/usr/bin/env bash
# End-to-end tests of Lumora.exe under Wine + Xvfb:
#     tools/e2e.sh [--build-dir DIR] [test...]        (default: all tests)
# Without --build-dir the Windows build in build/win is configured and built
# first; with it (as ctest calls it) the programs are taken from DIR as they
# are. Each run gets its own Xvfb and its own clone of the test prefix, so
# runs can go side by side; the driver starts every test in a fresh folder.
# The pixels test leaves a picture of the main window in build/.
# E2E_TIMEOUT (seconds, default 280) bounds the driver for longer runs.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)
. "$here/wine-session.sh"

build=
if [ "${1:-}" = "--build-dir" ]; then
    build=$(cd "$2" && pwd)
    shift 2
fi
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

wine_session_start || exit 1
timeout "${E2E_TIMEOUT:-280}" wine "$driver" "$(zpath "$exe")" "$(zpath "$work")" "${tests[@]}" </dev/null >"$log" 2>&1
rc=$?
cat "$log"
[ $rc -eq 124 ] && echo "e2e: the driver timed out"

[ -f "$work/main_window.bmp" ] && bmp_to_png "$work/main_window.bmp" "$root/build/e2e-main-window.png"
[ $rc -eq 0 ] && rm -rf "$work"
exit $rc
