#!/usr/bin/env bash
# The release artefacts at work in a fresh Wine prefix:
#     tests/e2e/release_test.sh [--build-dir DIR]
# Makes the installer and the portable zip from DIR's Lumora.exe (without
# --build-dir, build/win is built first), then: a silent install, its files,
# Start-menu shortcut, Add/Remove Programs entry and version record; the
# installed program answers a click and keeps its data in AppData; a silent
# uninstall refuses while the program runs, and afterwards removes every
# installed file and leaves the data; the unzipped portable program keeps its
# data beside itself. Own Xvfb and a cloned prefix; everything goes at the
# end unless a check failed (then the work folder stays for a look). The last
# line is "N passed, M failed".
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
tools=$root/tools
. "$tools/wine-session.sh"
. "$tools/win-build.sh"

build=
if [ "${1:-}" = "--build-dir" ]; then
    build=$(cd "$2" && pwd)
    shift 2
fi
if [ -z "$build" ]; then
    build=$root/build/win
    win_build "$build" Lumora e2e_driver release_driver ||
        { echo "release test: build failed" >&2; exit 1; }
fi
driver=$build/e2e/release_driver.exe
e2e_driver=$build/e2e/e2e_driver.exe
[ -f "$driver" ] && [ -f "$e2e_driver" ] || { echo "release test: drivers missing in $build" >&2; exit 1; }

# The whole run stays within 80 s: every Wine command gets what is left.
deadline=$((SECONDS + 80))
bounded()
{
    local left=$((deadline - SECONDS))
    [ $left -lt 1 ] && left=1
    timeout "$left" "$@"
}

pass=0
fail=0
check()
{
    local what=$1
    shift
    if "$@"; then
        echo "  PASS: $what"
        pass=$((pass + 1))
    else
        echo "  FAIL: $what"
        fail=$((fail + 1))
    fi
}
# Runs a driver under Wine, shows its output and adds its closing counts.
drive()
{
    local log=$work/drive.log counts
    bounded wine "$@" </dev/null >"$log" 2>&1
    cat "$log"
    counts=$(tr -d '\r' <"$log" | sed -n 's/^\([0-9]*\) passed, \([0-9]*\) failed$/\1 \2/p' | tail -1)
    if [ -n "$counts" ]; then
        pass=$((pass + ${counts% *}))
        fail=$((fail + ${counts#* }))
    else
        echo "  FAIL: $1 gave no result"
        fail=$((fail + 1))
    fi
}

work=$root/build/release-runs/$$
mkdir -p "$work"
on_session_end() { [ "$fail" -eq 0 ] && rm -rf "$work"; }
trap wine_session_end EXIT

echo "release artefacts"
bash "$tools/release.sh" --build-dir "$build" --out "$work/release" ||
    { echo "release test: tools/release.sh failed" >&2; fail=1; exit 1; }
setup=$(ls "$work"/release/Lumora-*-setup.exe)
zip=$(ls "$work"/release/Lumora-*-portable.zip)
version=${setup##*/Lumora-}
version=${version%-setup.exe}
check "SHA256SUMS matches both artefacts" \
    bash -c "cd '$work/release' && sha256sum --quiet -c SHA256SUMS"
check "the zip holds the folder Lumora with the program and its companions, no DefSet.txt" \
    test "$(unzip -Z1 "$zip" | sort | tr '\n' ' ')" = \
    "Lumora/ Lumora/Lumora.exe Lumora/ReadMe.htm Lumora/dImport.txt "

wine_session_start || { fail=1; exit 1; }
# One wineserver for the whole run, its output detached from ours.
wineserver -p
bounded wine cmd /c exit </dev/null >/dev/null 2>&1

echo "silent install"
c=$WINEPREFIX/drive_c
inst=$c/Program\ Files/Tarnwick/Lumora
winst='C:\Program Files\Tarnwick\Lumora'
shortcut=$c/ProgramData/Microsoft/Windows/Start\ Menu/Programs/Lumora.lnk
key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Lumora'
bounded wine "$setup" /S </dev/null >"$work/setup.log" 2>&1
check "installer exits with 0" test $? -eq 0
installed=$(cd "$inst" 2>/dev/null && ls | sort | tr '\n' ' ')
check "Program Files\\Tarnwick\\Lumora holds the program, its companions, DefSet.txt and the uninstaller" \
    test "$installed" = "DefSet.txt Lumora.exe ReadMe.htm dImport.txt uninstall.exe "
unzip -q "$zip" -d "$work/Portable copy"
check "the installed program is the portable zip's" \
    cmp -s "$inst/Lumora.exe" "$work/Portable copy/Lumora/Lumora.exe"
check "Start-menu shortcut to the installed program" \
    grep -aq 'Tarnwick\\Lumora\\Lumora.exe' "$shortcut"
entry=$(bounded wine reg query "$key" 2>/dev/null | tr -d '\r')
has_value() { grep -Eq "^ +$1 +REG_SZ +$2\$" <<<"$entry"; }
check "Add/Remove Programs: name, version $version, publisher" \
    eval 'has_value DisplayName Lumora && has_value DisplayVersion "${version//./\\.}" && has_value Publisher Tarnwick'
check "Add/Remove Programs: icon and uninstaller" \
    eval 'has_value DisplayIcon ".*\\\\Lumora\\.exe,0" && has_value UninstallString "\".*\\\\uninstall\\.exe\""'
check "the installed program imports only Windows system DLLs" \
    bash "$here/check_imports.sh" "$inst/Lumora.exe"
echo "version record and companions of the installed program"
drive "$e2e_driver" "$winst\\Lumora.exe" "$(zpath "$work/e2e")" resources

echo "the installed program"
uninstall="\"$winst\\uninstall.exe\" /S _?=$winst"
drive "$driver" session "$winst\\Lumora.exe" appdata "$uninstall"
data=$(ls -d "$c"/users/*/AppData/Roaming/Tarnwick/Lumora 2>/dev/null | head -1)
check "the data folder is AppData\\Roaming\\Tarnwick\\Lumora of the user" test -n "$data"
sums() { (cd "$data" 2>/dev/null && sha256sum dLumora.dat LUDB.lbf "LUDB.lbf Bak"); }
before=$(sums)

echo "silent uninstall, as Add/Remove Programs runs it"
# The uninstaller hands over to a copy of itself in the temporary folder, so
# that it can delete its own file, and returns at once: wait for that copy's
# last step, the removal of the entry.
quiet=$(sed -n 's/^ *QuietUninstallString *REG_SZ *//p' <<<"$entry")
check "Add/Remove Programs: quiet uninstall command" test -n "$quiet"
bounded wine "$driver" exec "$quiet" </dev/null >"$work/uninstall.log" 2>&1
check "uninstaller exits with 0" test $? -eq 0
while [ $SECONDS -lt $deadline ]; do
    bounded wine reg query "$key" >/dev/null 2>&1 || break
    sleep 0.5
done
check "program files and folders gone" test ! -e "$inst" -a ! -e "$c/Program Files/Tarnwick"
check "Start-menu shortcut gone" test ! -e "$shortcut"
check "Add/Remove Programs entry gone" eval '! bounded wine reg query "$key" >/dev/null 2>&1'
check "the learners' data is untouched" test -n "$before" -a "$(sums)" = "$before"

echo "the portable program"
drive "$driver" session "$(zpath "$work/Portable copy/Lumora/Lumora.exe")" \
    "$(zpath "$work/Portable copy/Lumora")"
check "the AppData data is untouched by the portable program" test "$(sums)" = "$before"

echo "$pass passed, $fail failed"
[ "$fail" -eq 0 ]
