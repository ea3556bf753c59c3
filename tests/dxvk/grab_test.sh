#!/usr/bin/env bash
# shellcheck disable=SC2015 # `check && pass || fail`: pass always succeeds
# vitrine-grab's picture on DXVK: the tool's Wine build (with the provider, which mends DXVK's
# surface Map) captures output 0 of a private two-monitor X server through the real Vitrine.dll,
# and its PNG must equal xwd's screenshot of the same screen pixel for pixel. run-on-dxvk.sh
# runs it, with DXVK in WINEPREFIX.
#   grab_test.sh WINE-RUNNER GRAB-WINE-FOLDER
set -uo pipefail
wine_run=$1 grab_wine=$2
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
source "$top/scripts/wine/xvfb.sh"
source "$top/scripts/wine/wine-session.sh"
source "$top/tests/checks.sh"
scratch=$(mktemp -d) picture_pid=''
# shellcheck disable=SC2317 # called by a trap
cleanup() {
  # The prefix's session holds the display until its wineserver ends, then the window, then
  # the server.
  wine_session_end >/dev/null 2>&1
  [ -z "$picture_pid" ] || kill "$picture_pid" 2>/dev/null
  xvfb_stop
  rm -rf "$scratch"
}
trap cleanup EXIT
cd "$scratch" || exit 1

# Rows of 4000 bytes, which a staging pitch would pad; a picture whose every pixel differs from
# its neighbours, in a window on a black root.
x_heads_start 1000x700+0+0 640x480+0+0 -br -nolisten tcp || {
  echo "FAIL the two-monitor X server did not start"
  exit 1
}
convert -size 256x192 xc: -channel R -fx 'i/w' -channel G -fx 'j/h' -channel B -fx '(i+j)%32/31' \
  +channel -depth 8 picture.png
display -geometry +37+23 -title vitrine-dxvk picture.png 2>/dev/null &
picture_pid=$!
screenshot() { xwd -root -silent -out "$1.xwd" && convert "xwd:$1.xwd" -alpha off "ppm:$1.ppm"; }
# Drawn once the window is mapped and two screenshots in a row agree.
settled() {
  xwininfo -root -tree | grep -q vitrine-dxvk && screenshot a && sleep 0.2 && screenshot b &&
    cmp -s a.ppm b.ppm
}
for _ in $(seq 600); do
  settled && break
  sleep 0.1
done
settled || {
  echo "FAIL the picture's window was not drawn within 60 s"
  exit 1
}

# The tool's output goes through, so that run-on-dxvk.sh reads DXVK's version line in it.
"$wine_run" "$grab_wine/vitrine-grab.exe" --out "$scratch/grab.png" 2>&1
status=$?
screenshot reference
[ "$status" = 0 ] && [ -s grab.png ] && pass "vitrine-grab wrote a picture" ||
  fail "vitrine-grab exited $status without a picture"
if [ -s grab.png ]; then
  convert grab.png -alpha off ppm:grab.ppm
  size=$(identify -format '%wx%h' grab.ppm)
  [ "$size" = 1000x700 ] && pass "the picture is output 0's size" ||
    fail "the picture is $size, output 0 1000x700"
  differing=$(compare -metric AE grab.ppm reference.ppm null: 2>&1)
  [ "$differing" = 0 ] && pass "the picture equals xwd's screenshot" ||
    fail "$differing pixels differ from xwd's screenshot"
  # The window's content where X put it (inside its border), so that a black or stale frame,
  # which a black screenshot would equal, cannot pass.
  at=$(xwininfo -name vitrine-dxvk | awk '/Absolute upper-left X/ {x = $4}
    /Absolute upper-left Y/ {y = $4} /Border width/ {b = $3} END {print "+" x + b "+" y + b}')
  convert grab.ppm -crop "256x192$at" +repage ppm:window.ppm
  differing=$(compare -metric AE window.ppm picture.png null: 2>&1)
  [ "$differing" = 0 ] && pass "the picture shows the window's content" ||
    fail "$differing pixels of the window's content differ"
fi
checks_done
