#!/usr/bin/env bash
# vitrine-grab when the library it loaded crashes: Wine would end the tool after its debugger's
# dump with a status that does not say so, so the tool reports the crash itself: exit 3, the exception and the
# library named on stderr with what to do, and nothing written, neither the picture nor a
# temporary file.
#
# Arguments: scripts/wine/wine-run.sh, a folder holding vitrine-grab.exe, a Vitrine.dll whose
# DXGI_Capture faults.
set -uo pipefail
wine_run=$1 tool=$2 crashing=$3
source "$(dirname "${BASH_SOURCE[0]}")/helpers.sh"
# Each run has a minute (helpers.sh, patience).
patience=60

mkdir out
cd out || exit 1
# The stand-in on its made-up monitor, not on a screen: no X server here.
grabbing "$tool" VITRINE_STANDIN_SCREEN= -- --dll "$crashing" --out grab.png
status=$?
verdict "a library that crashes: exit $status, expected 3" test $status -eq 3
verdict "the crash, its exception and the library named" \
  said "vitrine-grab: crashed: exception 0xC0000005 at 0x[0-9A-F]\{8,16\} in .*\\\\crashing\\\\Vitrine.dll; nothing written"
verdict "what to do" said "vitrine-grab: what to do: a crash in Vitrine.dll is the library's fault"
check "nothing written in the target's folder" test -z "$(ls -A)"
checks_done
