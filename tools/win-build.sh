# win-build.sh -- sourced by the tools that drive Lumora.exe under Wine:
#     win_build <build dir> <target>...
# configures the Windows build in that tree (RelWithDebInfo, the mingw-w64
# toolchain) and builds the targets named, quietly; fails as the build does.
LUMORA_ROOT=${LUMORA_ROOT:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)}

win_build()
{
    local build=$1
    shift
    cmake -S "$LUMORA_ROOT" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DCMAKE_TOOLCHAIN_FILE="$LUMORA_ROOT/cmake/toolchain-mingw64.cmake" >/dev/null &&
        cmake --build "$build" -j"${JOBS:-2}" --target "$@" >/dev/null
}
