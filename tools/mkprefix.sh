#!/usr/bin/env bash
# Makes the private Wine prefix ready for tests (see wine-env.sh for where it
# lives). Does nothing when a complete prefix is already there; a prefix left
# half-made by an interrupted run is built again from scratch.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/wine-session.sh"

final=$WINEPREFIX
marker=$final/.lumora-prefix-ready
[ -f "$marker" ] && exit 0

mkdir -p "$(dirname "$final")"
exec 9>"$final.lock"
flock 9
[ -f "$marker" ] && exit 0

start=$(date +%s)
# Build beside the final place and move it in at the end, so that no other
# run ever sees a prefix that is still being made.
export WINEPREFIX=$final.tmp.$$
rm -rf "$WINEPREFIX" "$final"
trap 'wineserver -k >/dev/null 2>&1 || true; xvfb_stop; rm -rf "$WINEPREFIX"' EXIT
# wineboot works without a display but complains; a throw-away Xvfb keeps it quiet.
if [ -z "${DISPLAY:-}" ]; then xvfb_start; fi

wineboot -i >/dev/null 2>&1 || true
wineserver -w

# Debian's Wine does not look in /usr/share/wine/fonts; without these,
# dialogs and captions lose Tahoma and Marlett.
cp /usr/share/wine/fonts/* "$WINEPREFIX/drive_c/windows/Fonts/"

# Desktop, Documents and the rest link to $HOME: make them real folders so
# that nothing a test writes leaves the prefix.
for d in "$WINEPREFIX"/drive_c/users/*/*; do
    if [ -L "$d" ]; then
        rm "$d"
        mkdir "$d"
    fi
done

# Unmanaged windows: with no window manager every hidden window otherwise
# waits 2 s. No crash dialog: it would block an unattended run for ever.
cat >"$WINEPREFIX/drive_c/lumora-tests.reg" <<'REG'
REGEDIT4

[HKEY_CURRENT_USER\Software\Wine\X11 Driver]
"Managed"="N"

[HKEY_CURRENT_USER\Software\Wine\WineDbg]
"ShowCrashDialog"=dword:00000000
REG
wine regedit /S 'C:\lumora-tests.reg' >/dev/null 2>&1
rm "$WINEPREFIX/drive_c/lumora-tests.reg"
wine winecfg /v win10 >/dev/null 2>&1
wineserver -w

for f in system.reg user.reg userdef.reg; do
    if [ ! -s "$WINEPREFIX/$f" ]; then
        echo "mkprefix: $f missing, Wine did not finish setting up the prefix" >&2
        exit 1
    fi
done
date -u +%FT%TZ >"$WINEPREFIX/.lumora-prefix-ready"
mv "$WINEPREFIX" "$final"
trap - EXIT
xvfb_stop
echo "mkprefix: $final ready in $(($(date +%s) - start)) s"
