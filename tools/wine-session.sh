# shellcheck shell=bash
# wine-session.sh -- sourced by every tool that runs Lumora.exe under Wine
# with its windows: a private clone of the test prefix and a private Xvfb,
# both gone when the script exits, and what such runs share.
#
#   wine_session_start [--use-display]
#       clones the test prefix (made first by mkprefix.sh when missing),
#       points WINEPREFIX at the clone and starts an Xvfb (with
#       --use-display, only when no DISPLAY is set); at exit the clone's
#       wineserver ends, the clone goes and the Xvfb stops. A script that
#       has more to do at exit defines on_session_end, which runs first.
#   zpath PATH                    the Windows name of a Linux path (Z:\...)
#   bmp_to_png BMP PNG            saves the driver's BMP as PNG; prints where
#                                 the picture is (the BMP beside PNG when it
#                                 cannot be converted)
#   screenshot PNG [X Y W H]      the screen, or that area of it, as PNG
#
# The Xvfb screen is 1024x768 at 24 bits unless LUMORA_SCREEN names another
# (WxHxDEPTH), as a run at 200 % needs for a window of 1240 x 710.
# xvfb_start and xvfb_stop alone serve what needs a display but no clone
# (mkprefix.sh). Each clone and each Xvfb belongs to one run, so runs can go
# side by side and stopping one never touches another.
LUMORA_ROOT=${LUMORA_ROOT:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)}
. "$LUMORA_ROOT/tools/wine-env.sh"

XVFB_PID=
WINE_CLONE=

xvfb_start()
{
    local dfile i
    dfile=$(mktemp)
    # -displayfd lets the server pick a free display number and report it.
    Xvfb -displayfd 5 -screen 0 "${LUMORA_SCREEN:-1024x768x24}" -nolisten tcp 5>"$dfile" >/dev/null 2>&1 &
    XVFB_PID=$!
    for i in $(seq 1 250); do
        [ -s "$dfile" ] && break
        sleep 0.02
    done
    if [ ! -s "$dfile" ]; then
        rm -f "$dfile"
        xvfb_stop
        echo "xvfb: server did not start" >&2
        return 1
    fi
    export DISPLAY=:$(head -1 "$dfile")
    rm -f "$dfile"
}

xvfb_stop()
{
    if [ -n "$XVFB_PID" ]; then
        kill "$XVFB_PID" 2>/dev/null || true
        wait "$XVFB_PID" 2>/dev/null || true
        XVFB_PID=
    fi
}

# A hard-linked copy takes a fraction of a second. Wine rewrites its .reg
# files in place and the program writes under users/, so those are real
# copies; everything else stays shared and read-only.
wine_clone()
{
    local template
    "$LUMORA_ROOT/tools/mkprefix.sh" >&2 || return 1
    template=$WINEPREFIX
    mkdir -p "$LUMORA_ROOT/build/wine-clones"
    WINE_CLONE=$(mktemp -d "$LUMORA_ROOT/build/wine-clones/prefix.XXXXXX")
    rmdir "$WINE_CLONE"
    cp -al "$template" "$WINE_CLONE"
    rm -rf "$WINE_CLONE"/*.reg "$WINE_CLONE/drive_c/users"
    cp -a "$template"/*.reg "$WINE_CLONE/"
    cp -a "$template/drive_c/users" "$WINE_CLONE/drive_c/"
    export WINEPREFIX=$WINE_CLONE
}

wine_clone_remove()
{
    if [ -n "$WINE_CLONE" ]; then
        WINEPREFIX=$WINE_CLONE wineserver -k >/dev/null 2>&1 || true
        WINEPREFIX=$WINE_CLONE wineserver -w >/dev/null 2>&1 || true
        rm -rf "$WINE_CLONE"
        WINE_CLONE=
    fi
}

wine_session_start()
{
    trap wine_session_end EXIT
    wine_clone || { echo "wine session: no Wine prefix" >&2; return 1; }
    if [ "${1:-}" = "--use-display" ] && [ -n "${DISPLAY:-}" ]; then
        return 0
    fi
    xvfb_start
}

wine_session_end()
{
    if declare -F on_session_end >/dev/null; then on_session_end; fi
    wine_clone_remove
    xvfb_stop
}

zpath()
{
    local p=${1//\//\\}
    echo "Z:$p"
}

bmp_to_png()
{
    if convert "$1" "$2" 2>/dev/null; then
        echo "screenshot: $2"
    else
        cp "$1" "${2%.png}.bmp"
        echo "screenshot: ${2%.png}.bmp"
    fi
}

# import reads every window from itself. xwd -root does not: a window that
# lies wholly inside a lower window of the same visual and colour map (a
# question box over the main window) is read from that lower window, where X
# leaves what other windows cover undefined, and Xvfb gives black there
# although the screen shows the box.
screenshot()
{
    local out=$1
    shift
    if [ $# -eq 4 ]; then
        import -window root -crop "${3}x${4}+${1}+${2}" +repage "$out"
    else
        import -window root "$out"
    fi
}
