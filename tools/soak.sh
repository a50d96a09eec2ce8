#!/usr/bin/env bash
# The long soak (make soak):  tools/soak.sh [answers]
#
# Builds the Windows program and drives 20,000 answers (or the number given)
# through it under Wine, with learner and level changes, Word Details edits
# and Report openings in between; prints the time taken and the program's
# private memory after 200 answers, at its peak and at the end. The test
# command runs the same test with 2,000 answers.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)
answers=${1:-20000}
build=${LUMORA_WIN_BUILD:-$root/build/win}

. "$here/win-build.sh"
win_build "$build" Lumora e2e_driver || { echo "soak: build failed" >&2; exit 1; }
# About 10 ms an answer under Wine, more on a busy machine.
LUMORA_SOAK_ANSWERS=$answers E2E_TIMEOUT=$((answers / 40 + 120)) \
    bash "$here/e2e.sh" --build-dir "$build" soak
