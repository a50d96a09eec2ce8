#!/usr/bin/env bash
# Installs with apt-get whatever the builds and tests need and is missing.
# Quiet and quick when everything is present: dpkg-query decides, and the
# package lists are only refreshed when something has to be installed.
# Recommended packages come too: Wine wants its fonts and graphics libraries.
# Chromium (headless) and poppler-utils' pdfinfo show and print the progress
# report in a real browser (tools/progress-render.sh).
set -euo pipefail

packages=(
    cmake make g++ clang libclang-rt-14-dev
    googletest libgtest-dev libgmock-dev libbenchmark-dev libsqlite3-dev
    g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 mingw-w64-tools
    wine64 wine xvfb fonts-wine
    xdotool imagemagick x11-apps nsis zip unzip
    bc clang-format-14
    chromium poppler-utils
)

missing=()
for p in "${packages[@]}"; do
    status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
    [ "$status" = "install ok installed" ] || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "deps: installing ${missing[*]}"
if [ "$(id -u)" -ne 0 ]; then
    sudo=sudo
else
    sudo=
fi
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq >/dev/null
$sudo apt-get install -y -qq "${missing[@]}" >/dev/null
echo "deps: done"
