#!/usr/bin/env bash
# End to end: vitrine-grab.exe captures a private Xvfb through the real Vitrine.dll on Wine's own
# Direct3D 11, with only the desktop duplication supplied (the build in grab-wine/, which carries
# the test-side provider), and its PNG must equal, pixel for pixel, a screenshot of the same X
# screen taken by xwd. Then the tool's exit status and message for each way it can fail, mostly
# on the stand-in's screen mode, whose faults can be scripted.
#
# Arguments: the build's grab folder, the version 1 Vitrine.dll, cmake/wine-run.sh, the build's
# grab-wine folder.
# WINEPREFIX is this test's own: a Wine prefix caches the monitors of the X display its first
# process saw, so one shared with tests on other displays would report their screens.
set -uo pipefail
grab=$1 version1=$2 wine_run=$3 grab_wine=$4
source "$(dirname "${BASH_SOURCE[0]}")/../../cmake/xvfb.sh"
scratch=$(mktemp -d)
pids=()
cleanup() {
  # Wine's desktop process holds the display until the prefix's wineserver ends.
  wineserver_wait
  # The windows first, then their server.
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill "${pids[i]}" 2>/dev/null; done
  xvfb_stop
  wait 2>/dev/null
  rm -rf "$scratch"
}
trap cleanup EXIT
cd "$scratch" || exit 1
mkdir -p "$(dirname "$WINEPREFIX")"

failures=0
pass() { echo "PASS $1"; }
fail() { echo "FAIL $1"; failures=$((failures + 1)); }

# 1000 pixels make rows of 4000 bytes, which the staging pitch pads: a pitch mix-up shows. A
# second, smaller monitor (Xvfb puts both at 0,0) is output 1; without RandR, Wine reads the
# monitors from Xinerama.
# A black root (Wine reads the root window's own background as black anyway); the picture is in
# windows: a gradient whose every pixel differs from its neighbours, with shapes, and the X logo.
xvfb_start -screen 0 1000x700x24 -screen 1 640x480x24 +xinerama -extension RANDR -br -nolisten tcp ||
  { echo "FAIL Xvfb did not start"; exit 1; }
convert -size 256x192 xc: -channel R -fx 'i/w' -channel G -fx 'j/h' -channel B -fx '(i+j)%32/31' \
  +channel -fill white -draw 'circle 128,96 160,96' -fill '#2040ff' \
  -draw 'polygon 10,180 60,120 110,180' -depth 8 picture.png
display -geometry +37+23 -title vitrine-e2e picture.png 2>/dev/null & pids+=($!)
xlogo -geometry 150x120+500+400 -fg '#c02020' 2>/dev/null & pids+=($!)

screenshot() { xwd -root -silent -out "$1.xwd" && convert "xwd:$1.xwd" -alpha off "ppm:$1.ppm"; }
# Waits until the windows are up and two screenshots in a row agree.
for _ in $(seq 100); do
  if xwininfo -root -tree | grep -q vitrine-e2e && screenshot a && sleep 0.2 && screenshot b &&
    cmp -s a.ppm b.ppm; then
    break
  fi
  sleep 0.1
done

grabbing() { # folder overrides args...: runs the tool, its output in out.txt, returns its status
  local folder=$1 overrides=$2
  shift 2
  WINEDLLOVERRIDES=$overrides VITRINE_STANDIN_SCREEN=1 "$wine_run" "$folder/vitrine-grab.exe" \
    "$@" >out.txt 2>&1
}
differing() { compare -metric AE "$1" "$2" null: 2>&1; }

# Where X put the picture: xwininfo's corner is outside the window's border.
at=$(xwininfo -name vitrine-e2e | awk '/Absolute upper-left X/ {x = $4} /Absolute upper-left Y/ {y = $4}
  /Border width/ {b = $3} END {print "+" x + b "+" y + b}')

# --- The picture, through both builds ---
for build in 2 1; do
  rm -f grab.png
  if [ $build = 2 ]; then dll=(); else dll=(--dll "$version1"); fi
  grabbing "$grab_wine" d3d11,dxgi=b "${dll[@]}" --out "$scratch/grab.png"
  status=$?
  cat out.txt
  screenshot reference
  if [ $status -ne 0 ] || [ ! -s grab.png ]; then
    fail "version $build: vitrine-grab exited $status without a picture"
    continue
  fi
  grep -q "(version $build build)" out.txt && pass "version $build: build detected" ||
    fail "version $build: build not reported"
  convert grab.png -alpha off ppm:grab.ppm
  size=$(identify -format '%wx%h' grab.ppm)
  [ "$size" = 1000x700 ] && pass "version $build: frame is the screen's size" ||
    fail "version $build: frame is $size, the screen 1000x700"
  # The picture window's content where X put it, so that a black or stale frame cannot pass.
  convert grab.ppm -crop "256x192$at" +repage ppm:window.ppm
  n=$(differing window.ppm picture.png)
  [ "$n" = 0 ] && pass "version $build: the window shows the picture" ||
    fail "version $build: $n pixels of the picture's window differ"
  n=$(differing grab.ppm reference.ppm)
  [ "$n" = 0 ] && pass "version $build: equals xwd's screenshot" ||
    fail "version $build: $n pixels differ from xwd's screenshot"
done

# Output 1: a frame of that monitor's size, showing the same top-left corner of the desktop.
rm -f grab.png
grabbing "$grab_wine" d3d11,dxgi=b --output 1 --out "$scratch/grab.png"
cat out.txt
convert reference.ppm -crop 640x480+0+0 +repage ppm:corner.ppm
if grep -q '^output 1, monitor (0, 0)-(640, 480)' out.txt && [ -s grab.png ] &&
  convert grab.png -alpha off ppm:grab.ppm && [ "$(identify -format '%wx%h' grab.ppm)" = 640x480 ] &&
  [ "$(differing grab.ppm corner.ppm)" = 0 ]; then
  pass "output 1: its monitor's rectangle and picture"
else
  fail "output 1: not its monitor's rectangle and picture"
fi

# --- What the tool prints and returns ---
mkdir alone && cp "$grab/vitrine-grab.exe" alone/
# The provider beside a d3d11 that is not Wine's: its DuplicateOutput answers, so it is kept.
mkdir refusing && cp "$grab_wine/vitrine-grab.exe" "$grab_wine/Vitrine.dll" "$grab/screen/d3d11.dll" refusing/
# status|text expected|folder|overrides|arguments
cases=(
  "0|output 3 cannot be enumerated: fell back to output 0|$grab/screen|d3d11=n|--output 3 --out $scratch/fallback.png"
  "0|frames/s; DXGI_Capture took|$grab/screen|d3d11=n|--frames 5 --out $scratch/frames.png"
  "0|^usage: vitrine-grab|$grab/screen|d3d11=n|--help"
  "1|cannot load .*alone.Vitrine.dll|$scratch/alone|d3d11=n|--out $scratch/none.png"
  "1|cannot load .*missing.Vitrine.dll|$grab/screen|d3d11=n|--dll $scratch/missing/Vitrine.dll"
  "1|is not a Vitrine library|$grab/screen|d3d11=n|--dll C:\\windows\\system32\\kernel32.dll"
  "1|is not a Vitrine library|$grab/screen|d3d11=n|--dll $grab/screen/d3d11.dll"
  "1|captures output 0 only|$grab/screen|d3d11=n|--dll $version1 --output 1"
  "1|DXGI_Capture returned -2 VITRINE_CAPTURE_NO_DUPLICATION: no desktop duplication|$grab|d3d11=b|--out $scratch/none.png"
  "1|DuplicateOutput (vtable slot 22) answered 0x00000000, not Wine's E_NOTIMPL: refusing|$scratch/refusing|d3d11=n|--out $scratch/none.png"
  "1|writing the PNG failed at opening the file|$grab/screen|d3d11=n|--out $scratch/missing/grab.png"
  "2|bad argument '--frames'|$grab/screen|d3d11=n|--frames 0"
  "2|bad argument '--frames'|$grab/screen|d3d11=n|--frames 2x"
  "2|bad argument '--output'|$grab/screen|d3d11=n|--output -1"
  "2|bad argument '--out' (missing value)|$grab/screen|d3d11=n|--out"
  "2|bad argument '--bogus'|$grab/screen|d3d11=n|--bogus"
  "2|bad argument 'stray'|$grab/screen|d3d11=n|stray"
)
for entry in "${cases[@]}"; do
  IFS='|' read -r want text folder overrides arguments <<<"$entry"
  read -r -a args <<<"$arguments"
  grabbing "$folder" "$overrides" "${args[@]}"
  status=$?
  label="vitrine-grab $arguments (${folder##*/}, $overrides)"
  if [ $status -eq "$want" ] && grep -q -- "$text" out.txt; then
    pass "$label: exit $status, '$text'"
  else
    fail "$label: exit $status, expected $want and '$text'; it said:"
    sed 's/^/    /' out.txt
  fi
  # A failed run leaves no picture; bad arguments print the usage line.
  if [ "$want" -eq 2 ] && ! grep -q '^usage: vitrine-grab' out.txt; then
    fail "$label: no usage line"
  fi
done
[ ! -e none.png ] && pass "no picture after a failure" || fail "a failed run wrote none.png"

echo "$failures failure(s)"
[ $failures -eq 0 ]
