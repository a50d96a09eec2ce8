#!/usr/bin/env bash
# The long kill test (make killtest):  tools/killtest.sh [points] [seed]
#
# Builds the Windows program, then:
# 1. the end-to-end kill test with more kill points than the test command
#    uses (300 by default): the driver kills the program during clicks,
#    re-sorts and imports and restarts it each time;
# 2. ROUNDS (default 10) kills of Wine as a whole: the driver answers while
#    this script sends SIGKILL, at a random moment, to every process of its
#    own Wine prefix (the wineserver, the program, the driver, Wine's
#    services); the program must then start with every answer that the
#    driver saw handled.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)
points=${1:-300}
seed=${2:-$RANDOM}
rounds=${ROUNDS:-10}
build=${LUMORA_WIN_BUILD:-$root/build/win}

. "$here/win-build.sh"
win_build "$build" Lumora e2e_driver || { echo "killtest: build failed" >&2; exit 1; }

echo "== $points kill points through the driver (seed $seed)"
LUMORA_KILL_POINTS=$points LUMORA_KILL_SEED=$seed E2E_TIMEOUT=$((points * 3 + 120)) \
    bash "$here/e2e.sh" --build-dir "$build" kills |
    grep -vE '^  PASS: (main window|first word|program ends)'
rc=${PIPESTATUS[0]}

echo "== $rounds kills of the whole of Wine"
. "$here/wine-session.sh"
on_session_end()
{
    local p
    p=$(prefix_pids)
    [ -n "$p" ] && kill -9 $p 2>/dev/null
}
wine_session_start || exit 1
work=$root/build/e2e-runs/wine-kills-$$
mkdir -p "$work"
# The Wine processes of this run's prefix, and no others (not its Xvfb).
prefix_pids()
{
    local e p
    for e in /proc/[0-9]*/environ; do
        p=${e#/proc/}
        p=${p%/environ}
        [ "$p" = "$XVFB_PID" ] && continue
        { tr '\0' '\n' <"$e"; } 2>/dev/null | grep -qxF "WINEPREFIX=$WINEPREFIX" && echo "$p"
    done
}
exe=$(zpath "$build/lumora/Lumora.exe")
driver=$build/e2e/e2e_driver.exe
killed=0
for ((r = 1; r <= rounds; r++)); do
    LUMORA_WINE_KILL_SECONDS=30 wine "$driver" "$exe" "$(zpath "$work")" wine_kill_answer \
        </dev/null >>"$work/answer.log" 2>&1 &
    answering=$!
    sleep "$((4 + RANDOM % 6)).$((RANDOM % 10))"
    pids=$(prefix_pids)
    [ -n "$pids" ] && kill -9 $pids 2>/dev/null && killed=$((killed + 1))
    { wait "$answering"; } 2>/dev/null
    out=$(timeout 120 wine "$driver" "$exe" "$(zpath "$work")" wine_kill_check </dev/null 2>&1)
    echo "$out" | grep -E 'after the kill of Wine|FAIL'
    echo "$out" | grep -qE '^[0-9]+ passed, 0 failed' || rc=1
done
echo "Wine killed $killed times of $rounds"
[ $rc -eq 0 ] && rm -rf "$work"
exit $rc
