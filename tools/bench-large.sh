#!/usr/bin/env bash
# The program at work on a large word store (make bench):
#     tools/bench-large.sh [words]      (default 1,000,000)
# Builds the Windows program, lays out a store of that many words beside the
# seed words and drives Lumora.exe under Wine + Xvfb: start to the first word,
# 200 answers, Word Details opened and the shown word renamed, the re-sort
# that follows (met by the next answer), the Results Report and the exit with
# its backup copy. Prints the times; checks that every answer was counted and
# the rename kept. The store takes 416 bytes a word on disk, twice (backup).
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)
words=${1:-1000000}
build=${LUMORA_WIN_BUILD:-$root/build/win}

. "$here/win-build.sh"
win_build "$build" Lumora e2e_driver || { echo "bench-large: build failed" >&2; exit 1; }
LUMORA_LARGE_WORDS=$words E2E_TIMEOUT=$((words / 10000 + 240)) \
    bash "$here/e2e.sh" --build-dir "$build" large_store |
    grep -vE '^  PASS: (welcome|main window|first word|program ends|question box)'
