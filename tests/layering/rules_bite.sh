#!/usr/bin/env bash
# rules_bite.sh -- check_includes.sh refuses every kind of include it is
# there to refuse: each case adds one file with one such include to a copy
# of src/, and the check must fail naming it.
#
#     tests/layering/rules_bite.sh [SRC_DIR]
set -uo pipefail

here=$(cd "$(dirname "$0")" && pwd)
src=${1:-$here/../../src}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -r "$src" "$work/src"

# file added | the include it holds
cases=(
    'util/broken.cpp|<windows.h>'
    'os/broken.h|<commctrl.h>'
    'tutor/broken.cpp|"dialogs/question_box.h"'
    'settings/broken.cpp|"app/app_logic.h"'
    'progress/broken.cpp|"app/app_logic.h"'
    'app/broken_logic.cpp|"app/app.h"'
    'dialogs/broken_logic.h|"dialogs/dialog_host.h"'
    'dialogs/broken.cpp|"app/app_logic.h"'
    'settings/broken.h|"tutor/engine.h"'
    'progress/broken.h|"tutor/engine.h"'
    'recfile/broken.cpp|"settings/settings.h"'
)

failed=0
for c in "${cases[@]}"; do
    file=${c%%|*}
    inc=${c#*|}
    mkdir -p "$work/src/$(dirname "$file")"
    printf '#include %s\n' "$inc" >"$work/src/$file"
    out=$(bash "$here/check_includes.sh" "$work/src")
    rc=$?
    name=${inc:1:${#inc}-2}
    if [ $rc -ne 1 ] || ! grep -qF "src/$file includes $name:" <<<"$out"; then
        echo "not refused: $file including $inc (exit $rc)"
        echo "$out"
        failed=1
    fi
    rm -f "$work/src/$file"
done
rmdir "$work/src/progress" 2>/dev/null

# Without them the copy passes again: the cases alone made it fail.
if ! bash "$here/check_includes.sh" "$work/src" >/dev/null; then
    echo "the copy of src/ fails without any added include"
    failed=1
fi
[ $failed -eq 0 ] && echo "every rule refused its case (${#cases[@]})"
exit $failed
