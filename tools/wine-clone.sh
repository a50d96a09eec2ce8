# wine-clone.sh -- sourced: wine_clone makes a private copy of the test
# prefix (made first by mkprefix.sh when missing) for one run of the program
# and points WINEPREFIX at it; wine_clone_remove ends that copy's wineserver
# and deletes it. A hard-linked copy takes a fraction of a second. Wine
# rewrites its .reg files in place and the program writes under users/, so
# those are real copies; everything else stays shared and read-only.
WINE_CLONE=

wine_clone()
{
    local here template
    here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
    . "$here/wine-env.sh"
    "$here/mkprefix.sh" >&2 || return 1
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
