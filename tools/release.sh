#!/usr/bin/env bash
# The release command (make release): builds Lumora.exe (Release, build/release-win)
# and makes in build/release/
#     Lumora-<version>-setup.exe     the installer (tools/installer/lumora.nsi)
#     Lumora-<version>-portable.zip  the folder Lumora\ with the program and its
#                                    companions, without DefSet.txt: the data
#                                    stays beside the program
#     SHA256SUMS                     the checksums of both, for sha256sum -c
#
#     tools/release.sh [--build-dir DIR] [--out DIR]
# With --build-dir (as the release test calls it) the program is taken from
# DIR/lumora as it was built there. The version is the program's own, read
# from src/resources/version.h like the code and the resources read it.
# Every time stamp inside both artefacts is the last commit's, so the same
# tree and build give byte-identical files.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)

build=
out=$root/build/release
while [ $# -gt 0 ]; do
    case $1 in
    --build-dir) build=$(cd "$2" && pwd); shift 2 ;;
    --out) out=$2; shift 2 ;;
    *) echo "usage: release.sh [--build-dir DIR] [--out DIR]" >&2; exit 2 ;;
    esac
done

if [ -z "$build" ]; then
    bash "$here/deps.sh"
    build=$root/build/release-win
    echo "building Lumora.exe in $build"
    cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-mingw64.cmake" >/dev/null
    cmake --build "$build" -j"${JOBS:-2}" --target Lumora >/dev/null
fi
files=$build/lumora
for f in Lumora.exe dImport.txt ReadMe.htm; do
    [ -f "$files/$f" ] || { echo "release: $files/$f missing" >&2; exit 1; }
done

version_h=$root/src/resources/version.h
version_number() { sed -n "s/^#define LUMORA_VERSION_$1 \([0-9][0-9]*\)\$/\1/p" "$version_h"; }
version=$(version_number MAJOR).$(version_number MINOR)
[[ $version =~ ^[0-9]+\.[0-9]+$ ]] || { echo "release: no version in $version_h" >&2; exit 1; }

# A program that needs a DLL beside it would not start from either artefact.
bash "$root/tests/e2e/check_imports.sh" "$files/Lumora.exe" >/dev/null ||
    { echo "release: Lumora.exe imports more than Windows system DLLs" >&2; exit 1; }

mkdir -p "$out"
out=$(cd "$out" && pwd)
setup=Lumora-$version-setup.exe
portable=Lumora-$version-portable.zip
stage=$(mktemp -d "$out/.stage.XXXXXX")
trap 'rm -rf "$stage"' EXIT

mkdir "$stage/Lumora"
cp "$files/Lumora.exe" "$files/dImport.txt" "$files/ReadMe.htm" "$stage/Lumora/"
stamp=$(git -C "$root" log -1 --format=%ct 2>/dev/null || date +%s)
# Debug information is of no use to a learner and triples the download.
# strip stamps the PE header with the time it runs unless told otherwise.
SOURCE_DATE_EPOCH=$stamp x86_64-w64-mingw32-strip "$stage/Lumora/Lumora.exe"
touch -d "@$stamp" "$stage/Lumora" "$stage/Lumora"/*

rm -f "$out/$setup" "$out/$portable" "$out/SHA256SUMS"
(cd "$stage" && TZ=UTC zip -q -X -r "$out/$portable" Lumora)
makensis -V2 -DVERSION="$version" -DFILES="$stage/Lumora" \
    -DICON="$root/src/resources/lumora.ico" -DOUTFILE="$out/$setup" \
    "$here/installer/lumora.nsi"
(cd "$out" && sha256sum "$setup" "$portable" >SHA256SUMS)

echo "release $version in $out:"
(cd "$out" && ls -l "$setup" "$portable" SHA256SUMS | awk '{print "    " $5 "\t" $9}')
