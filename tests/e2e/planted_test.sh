#!/usr/bin/env bash
# vitrine-grab loads Vitrine.dll with its dependencies from System32 only: a d3d11.dll planted
# beside the tool or in the current folder, which marks itself when loaded, is never loaded, and
# the capture goes through the d3d11.dll of the prefix's system folder (the stand-in, d3d11=n,
# on its made-up 640 x 480 monitor). The control: the planted DLL, loaded by its path, marks
# itself.
#
# Arguments: scripts/wine/wine-run.sh, a folder holding vitrine-grab.exe and Vitrine.dll, the planted
# d3d11.dll.
set -uo pipefail
wine_run=$1 tool=$2 planted=$3
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
source "$(dirname "${BASH_SOURCE[0]}")/../checks.sh"
said() { says "$scratch/out.txt" "$1"; }

mkdir -p "$scratch/unzipped/current"
cp "$tool/vitrine-grab.exe" "$tool/Vitrine.dll" "$planted" "$scratch/unzipped/"
cp "$planted" "$scratch/unzipped/current/"
cd "$scratch/unzipped/current" || exit 1
WINEDLLOVERRIDES=d3d11=n VITRINE_STANDIN_HOST=1 "$wine_run" ../vitrine-grab.exe --out grab.png \
  >"$scratch/out.txt" 2>&1
status=$?
check "planted beside the tool and in the current folder: exit $status, a picture" \
  test $status -eq 0 -a -s grab.png
check "the capture is the stand-in's monitor" said "wrote .*grab.png: 640 x 480 PNG"
check "the d3d11.dll beside the tool is not loaded" test ! -e ../d3d11.dll.loaded
check "the d3d11.dll in the current folder is not loaded" test ! -e d3d11.dll.loaded

WINEDLLOVERRIDES=d3d11=n "$wine_run" ../vitrine-grab.exe --dll ../d3d11.dll >"$scratch/out.txt" 2>&1
check "control: the planted DLL, named, is loaded and marks itself" test -e ../d3d11.dll.loaded
check "control: it is no Vitrine library" said "d3d11.dll is not a Vitrine library"
checks_done
