#!/usr/bin/env bash
# The main job: builds everything, then captures a monitor to a PNG with vitrine-grab.exe
# through the real Vitrine.dll on Wine's own Direct3D 11. Wine has no desktop duplication, so
# this build of the tool (build/grab-wine/) carries the test-side duplication provider, which
# supplies only that: each frame is read from the X screen through GDI into a texture of Wine's.
#
# With DISPLAY set it captures that display; otherwise it starts a private Xvfb showing a clock,
# the X logo and a coloured picture, and stops it on exit. Arguments go to the tool
# (scripts/grab.sh --help lists them); the PNG goes to build/grab/vitrine-grab.png unless --out
# says otherwise.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
echo "building (a first run installs the toolchain and Wine first) ..."
"$top/scripts/build.sh" >/dev/null

args=() out="$top/build/grab/vitrine-grab.png" help=""
while [ $# -gt 0 ]; do
  case "$1" in --help | -h) help=1 ;; esac
  # The tool runs in its own folder, so a relative --out is made absolute here.
  if [ "$1" = --out ] && [ $# -gt 1 ]; then
    out=$(realpath -m -- "$2")
    shift 2
  else
    args+=("$1")
    shift
  fi
done

tool() {
  cd "$top/build/grab-wine"
  WINEPREFIX="$top/build/wineprefix" WINEDLLOVERRIDES="d3d11,dxgi=b" \
    "$top/cmake/wine-run.sh" vitrine-grab.exe "$@"
}
if [ -n "$help" ]; then
  tool "${args[@]}"
  exit
fi

source "$top/cmake/xvfb.sh"
scratch=$(mktemp -d)
pids=()
cleanup() {
  # Wine's own desktop process keeps the display until its wineserver ends; waiting for that
  # also keeps the next run from meeting a server that still knows this display's monitors.
  [ -z "${XVFB_PID:-}" ] || WINEPREFIX="$top/build/wineprefix" wineserver_wait || true
  # The windows first, then their server.
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill "${pids[i]}" 2>/dev/null || true; done
  xvfb_stop
  rm -rf "$scratch"
}
trap cleanup EXIT

if [ -z "${DISPLAY:-}" ]; then
  # A black root, as Wine reads the root window anyway; the windows carry the picture.
  xvfb_start -screen 0 1280x1024x24 -br -nolisten tcp || exit 1
  convert -size 480x320 xc: -channel R -fx 'i/w' -channel G -fx 'j/h' -channel B -fx '1-i/w' \
    +channel -fill white -draw 'circle 240,160 300,160' -fill '#203060' \
    -draw 'rectangle 30,30 130,90' -draw 'polygon 360,290 420,200 470,290' "$scratch/picture.png"
  display -geometry +60+60 -title vitrine-picture "$scratch/picture.png" 2>>"$scratch/x.log" &
  pids+=($!)
  xclock -geometry 240x240+620+60 -update 1 2>>"$scratch/x.log" & pids+=($!)
  xlogo -geometry 240x240+620+400 -fg '#c02020' 2>>"$scratch/x.log" & pids+=($!)
  for _ in $(seq 100); do
    xwininfo -root -tree | grep -q vitrine-picture && break
    sleep 0.1
  done
  sleep 0.5 # let the windows draw
  echo "capturing a private Xvfb on $DISPLAY"
else
  echo "capturing the X display $DISPLAY"
fi

tool --out "$out" "${args[@]}"
echo "the picture is $out"
