#!/usr/bin/env bash
# Checks that a program imports nothing but Windows system DLLs, so that it
# runs from any folder with no runtime beside it:  check_imports.sh prog.exe
set -uo pipefail
exe=${1:?program}
allowed="kernel32 user32 gdi32 comctl32 comdlg32 shell32 advapi32 msvcrt"
dlls=$(x86_64-w64-mingw32-objdump -p "$exe" | sed -n 's/^[[:space:]]*DLL Name: //p' | tr 'A-Z' 'a-z')
[ -n "$dlls" ] || { echo "no imports found in $exe"; exit 1; }
bad=0
for d in $dlls; do
    name=${d%.dll}
    if [[ " $allowed " == *" $name "* ]]; then
        echo "ok: $d"
    else
        echo "not a system DLL: $d"
        bad=1
    fi
done
exit $bad
