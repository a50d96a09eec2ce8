# wine-env.sh -- sourced by the Wine helpers: the private prefix and the
# settings that keep Wine quiet and away from the user's own ~/.wine.
# LUMORA_WINEPREFIX moves the prefix (one per build tree by default).
LUMORA_ROOT=${LUMORA_ROOT:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)}
export WINEPREFIX=${LUMORA_WINEPREFIX:-$LUMORA_ROOT/build/wineprefix}
export WINEARCH=win64
export WINEDEBUG=-all
# No Mono or Gecko install prompts: nothing here needs .NET or HTML.
export WINEDLLOVERRIDES="mscoree,mshtml="
