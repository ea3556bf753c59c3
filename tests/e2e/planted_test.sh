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
source "$(dirname "${BASH_SOURCE[0]}")/helpers.sh"
# The stand-in on its made-up monitor, not on a screen: no X server here.
made_up=VITRINE_STANDIN_SCREEN=

mkdir -p unzipped/current
cp "$tool/vitrine-grab.exe" "$tool/Vitrine.dll" "$planted" unzipped/
cp "$planted" unzipped/current/
cd unzipped/current || exit 1
grabbing .. "$made_up" VITRINE_STANDIN_HOST=1 -- --out grab.png
status=$?
verdict "planted beside the tool and in the current folder: exit $status, a picture" \
  test $status -eq 0 -a -s grab.png
verdict "the capture is the stand-in's monitor" said "wrote .*grab.png: 640 x 480 PNG"
check "the d3d11.dll beside the tool is not loaded" test ! -e ../d3d11.dll.loaded
check "the d3d11.dll in the current folder is not loaded" test ! -e d3d11.dll.loaded

grabbing .. "$made_up" -- --dll ../d3d11.dll
check "control: the planted DLL, named, is loaded and marks itself" test -e ../d3d11.dll.loaded
verdict "control: it is no Vitrine library" said "d3d11.dll is not a Vitrine library"
checks_done
