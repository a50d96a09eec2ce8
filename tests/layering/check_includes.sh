#!/usr/bin/env bash
# check_includes.sh -- holds every folder of src/ to its place, reading the
# #include lines of its files (those under #if too). Prints each include
# that breaks a rule, and fails when there is one.
#
#     tests/layering/check_includes.sh [SRC_DIR]      (default: src/ beside tests/)
#
# The portable core, built and tested natively: the OS interface (os/ but
# os_win32.cpp), util/, recfile/, settings/, tutor/, any other folder that
# is not app/, dialogs/ or resources/, and in app/ and dialogs/ the logic
# files, *_logic.cpp and *_logic.h; every other file there is Win32 code.
# The rules:
#   - the core includes no Windows header (<windows.h>, <commctrl.h>, ...);
#   - the core folders include nothing from app/ or dialogs/, and the logic
#     files there include only logic files from them;
#   - dialogs/ includes nothing from app/: the dialogs get a host record;
#   - settings/ includes nothing from tutor/: no engine in the settings file
#     or the word-file reader;
#   - recfile/ includes only os/, util/ and its own files.
set -uo pipefail

src=${1:-$(cd "$(dirname "$0")/../../src" && pwd)}
src=${src%/}
[ -d "$src" ] || { echo "no folder $src" >&2; exit 2; }

grep -rHE --include='*.h' --include='*.cpp' --include='*.rc' \
    '^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"]' "$src" | sort |
    awk -v prefix="$src/" '
function folderOf(p) { return p ~ /\// ? substr(p, 1, index(p, "/") - 1) : "" }
function shell(fo) { return fo == "app" || fo == "dialogs" }
function isCore(p,   fo, name) {
    fo = folderOf(p)
    name = p
    sub(/.*\//, "", name)
    if (fo == "" || fo == "resources") return 0
    if (fo == "os") return name != "os_win32.cpp"
    if (shell(fo)) return name ~ /_logic\.(cpp|h)$/
    return 1
}
function report(f, inc, rule) {
    print "src/" f " includes " inc ": " rule
    broken++
}
BEGIN {
    windowsHeader = "^(windows|win[a-z0-9]*|commctrl|commdlg|shellapi|shlobj|shlwapi|psapi|objbase|ole2|oleauto|mmsystem|bcrypt|tlhelp32|dbghelp|uxtheme|dwmapi|versionhelpers)\\.h$"
}
{
    f = substr($0, length(prefix) + 1)
    line = substr(f, index(f, ":") + 1)
    f = substr(f, 1, index(f, ":") - 1)
    match(line, /[<"][^>"]*[>"]/)
    inc = substr(line, RSTART + 1, RLENGTH - 2)
    quoted = substr(line, RSTART, 1) == "\""
    folder = folderOf(f)
    # A quoted name without a folder is the including file'"'"'s neighbour.
    target = inc
    if (quoted && inc !~ /\//) target = folder "/" inc
    to = folderOf(target)
    base = tolower(inc)
    sub(/.*\//, "", base)
    core = isCore(f)

    if (core && base ~ windowsHeader)
        report(f, inc, "the portable core includes no Windows header")
    if (core && !shell(folder) && shell(to))
        report(f, inc, "the portable core includes nothing from app/ or dialogs/")
    if (core && shell(folder) && shell(to) && !isCore(target))
        report(f, inc, "a logic file includes only logic files from app/ and dialogs/")
    if (folder == "dialogs" && to == "app")
        report(f, inc, "dialogs/ includes nothing from app/ (they get a host record)")
    if (folder == "settings" && to == "tutor")
        report(f, inc, "settings/ includes nothing from tutor/ (it knows no engine)")
    if (folder == "progress" && to == "tutor")
        report(f, inc, "progress/ includes nothing from tutor/ (it reads the journal, not the engine)")
    if (folder == "recfile" && quoted && to != "os" && to != "util" && to != "recfile")
        report(f, inc, "recfile/ includes only os/, util/ and its own files")
}
END {
    if (broken) {
        print broken " include(s) against the layering"
        exit 1
    }
    print "layering kept: " NR " includes read"
}'
