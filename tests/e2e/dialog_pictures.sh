#!/usr/bin/env bash
# Pictures of the dialogs as people see them:
#     tests/e2e/dialog_pictures.sh --build-dir DIR
# runs the driver's pictures test in its own Xvfb and Wine prefix and saves
# each dialog it shows as build/e2e-dialog-<name>.png. The driver cannot read
# the dialogs' text back from the screen under Wine, so it names each
# dialog's rectangle, and the area within it that shows text, in a request
# file; this script takes the picture from the X server and answers with a
# .done file that holds the number of colours in that area, which the driver
# checks: a picture of one colour there shows no text.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
. "$root/tools/wine-session.sh"

[ "${1:-}" = "--build-dir" ] || { echo "usage: $0 --build-dir DIR" >&2; exit 2; }
build=$(cd "$2" && pwd)
exe=$build/lumora/Lumora.exe
driver=$build/e2e/e2e_driver.exe
[ -f "$exe" ] && [ -f "$driver" ] || { echo "pictures: $exe or $driver missing" >&2; exit 1; }

wine_session_start || exit 1
work=$root/build/e2e-runs/pictures-$$
mkdir -p "$work"

LUMORA_PICTURES=1 timeout 120 wine "$driver" "$(zpath "$exe")" "$(zpath "$work")" pictures \
    </dev/null >"$work/driver.log" 2>&1 &
pid=$!
while kill -0 "$pid" 2>/dev/null; do
    for req in "$work"/picture-*.req; do
        [ -f "$req" ] || continue
        name=$(basename "$req" .req)
        name=${name#picture-}
        read -r x y w h tx ty tw th <"$req"
        png=$root/build/e2e-dialog-$name.png
        colours=0
        if screenshot "$png" "$x" "$y" "$w" "$h" 2>/dev/null; then
            echo "picture: $png"
            colours=$(convert "$png" -crop "${tw}x${th}+${tx}+${ty}" +repage -format %k info: 2>/dev/null)
        fi
        rm -f "$req"
        echo "${colours:-0}" >"$work/picture-$name.answer"
        mv "$work/picture-$name.answer" "$work/picture-$name.done"
    done
    sleep 0.1
done
wait "$pid"
rc=$?
cat "$work/driver.log"
[ $rc -eq 0 ] && rm -rf "$work"
exit $rc
