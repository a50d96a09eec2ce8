# xvfb.sh -- sourced: xvfb_start puts a private Xvfb on a free display and
# exports DISPLAY; xvfb_stop ends exactly that server. Console tests under
# Wine need no display; windows and dialogs do.
XVFB_PID=

xvfb_start()
{
    local dfile
    dfile=$(mktemp)
    # -displayfd lets the server pick a free display number and report it.
    Xvfb -displayfd 5 -screen 0 1024x768x24 -nolisten tcp 5>"$dfile" >/dev/null 2>&1 &
    XVFB_PID=$!
    local i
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
