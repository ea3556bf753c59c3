#!/usr/bin/env bash
# vitrine-grab's picture on DXVK: the tool's Wine build (with the provider, which mends DXVK's
# surface Map) captures output 0 of the tests' private two-monitor X server through the real
# Vitrine.dll, and its PNG must equal xwd's screenshot of the same screen pixel for pixel and
# show the window's picture. run-on-dxvk.sh runs it, with DXVK in WINEPREFIX; the stand-in is not
# installed, so the d3d11 in the prefix is DXVK's.
#   grab_test.sh WINE-RUNNER GRAB-WINE-FOLDER
set -uo pipefail
wine_run=$1 grab_wine=$2
source "$(dirname "${BASH_SOURCE[0]}")/../e2e/helpers.sh"
own_prefix
start_two_heads || exit 1
convert -size 256x192 xc: -channel R -fx 'i/w' -channel G -fx 'j/h' -channel B -fx '(i+j)%32/31' \
  +channel -depth 8 picture.png
display -geometry +37+23 -title vitrine-dxvk picture.png 2>/dev/null &
windows+=($!)
settled() {
  xwininfo -root -tree | grep -q vitrine-dxvk && screenshot a && sleep 0.2 && screenshot b &&
    cmp -s a.ppm b.ppm
}
wait_for 60 "the picture's window drawn" settled || exit 1

# The tool's output goes through, so that run-on-dxvk.sh reads DXVK's version line in it.
"$wine_run" "$grab_wine/vitrine-grab.exe" --out "$scratch/grab.png" 2>&1
status=$?
screenshot reference
check "vitrine-grab exited 0 (it exited $status)" test "$status" = 0
check "the picture is output 0's size, 1000x700" test "$(size_of grab.png)" = 1000x700
check "the picture equals xwd's screenshot" same_picture grab.png reference.ppm
# The window's content where X put it (inside its border), so that a black or stale frame,
# which a black screenshot would equal, cannot pass.
window_shown() {
  local at
  at=$(xwininfo -name vitrine-dxvk | awk '/Absolute upper-left X/ {x = $4}
    /Absolute upper-left Y/ {y = $4} /Border width/ {b = $3} END {print "+" x + b "+" y + b}')
  convert picture.png ppm:picture.ppm &&
    convert grab.png -crop "256x192$at" +repage window.png && same_picture window.png picture.ppm
}
check "the picture shows the window's content" window_shown
checks_done
