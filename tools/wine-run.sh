#!/usr/bin/env bash
# Runs a Windows program in the private test prefix:  wine-run.sh prog.exe [args]
# CMake's cross-compiling emulator for the mingw build, so ctest runs the
# test programs through it. Makes the prefix first if it is not there.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/wine-env.sh"
[ -f "$WINEPREFIX/.lumora-prefix-ready" ] || "$here/mkprefix.sh" >&2
exec wine "$@"
