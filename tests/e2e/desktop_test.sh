#!/usr/bin/env bash
# End to end on the desktops Wine's own cannot show: monitors turned on their panels, a monitor
# left of and above the primary, and frames scaled against the rectangle. Wine reports every
# monitor upright at (0, 0) and refuses to turn one (ChangeDisplaySettingsExW answers
# DISP_CHANGE_BADMODE on Xvfb), so the stand-in's screen mode supplies them as a platform would:
# through what the library and the host read of the monitors, with the turned monitors' frames
# in the panel's orientation (doubles/standin/layout.cpp). vitrine-grab's picture must still
# equal xwd's screenshot, and the example host's pixels the screenshot's.
#
# Arguments: the build's grab folder, the example host, the version 2 Vitrine.dll,
# scripts/wine/wine-run.sh. WINEPREFIX is this test's own.
set -uo pipefail
grab=$1 example=$2 version2=$3 wine_run=$4
source "$(dirname "${BASH_SOURCE[0]}")/helpers.sh"
source "$top/tests/e2e/two_heads.sh"
# Each run has a minute (helpers.sh, patience).
patience=60

# --- Turned monitors: frames in the panel's orientation, written upright ---
for degrees in 0 90 180 270; do
  rm -f grab.png
  frame="1000 x 700"
  [ $((degrees % 180)) = 0 ] || frame="700 x 1000"
  grabbing "$grab/screen" VITRINE_STANDIN_ORIENTATION=$degrees -- --out "$scratch/grab.png"
  verdict "turned by $degrees: exit 0" test $? -eq 0
  # The manifest asks for PerMonitorV2, then PerMonitor: Wine 8 knows no v2 and takes the second.
  verdict "turned by $degrees: names the per-monitor awareness and the orientation" \
    said "^DPI awareness per-monitor\( v2\)\? (GetThreadDpiAwarenessContext); .*, turned by $degrees degrees"
  verdict "turned by $degrees: accepts frames of $frame" said "^captured 1 frame of $frame"
  verdict "turned by $degrees: the picture is upright, equal to xwd's screenshot" \
    same_picture grab.png reference.ppm
done

# A frame that is not the rectangle turned by the orientation is still no picture of it.
grabbing "$grab/screen" VITRINE_STANDIN_ORIENTATION=90 VITRINE_STANDIN_FRAME=1000x700 -- --out "$scratch/none.png"
verdict "turned by 90, frames not turned: exit 1" test $? -eq 1
verdict "turned by 90, frames not turned: says which size was expected" \
  said "the frame is 1000 x 700 but the monitor's rectangle is 1000 x 700 turned by 90 degrees, frames of 700 x 1000: it would not"

# --- Scaled: frames 125 % of the rectangle, as a host unaware of DPI sees on a scaled monitor ---
grabbing "$grab/screen" VITRINE_STANDIN_FRAME=1250x875 -- --out "$scratch/none.png"
verdict "frames 125 % of the rectangle: exit 1" test $? -eq 1
verdict "frames 125 % of the rectangle: named as a scale" \
  said "the frame is 1250 x 875 but the monitor's rectangle is 1000 x 700: the frame is 125 % of it.*DPI per-monitor"
verdict "no picture after a refused frame" test ! -e none.png

# --- A monitor left of and above the primary ---
rm -f grab.png
grabbing "$grab/screen" VITRINE_STANDIN_ORIGIN=1:-640,-200 -- --output 1 --out "$scratch/grab.png"
verdict "output 1 at (-640, -200): exit 0" test $? -eq 0
verdict "output 1 at (-640, -200): its rectangle printed" \
  said "^output 1, monitor (-640, -200)-(0, 280), 640 x 480"
verdict "output 1 at (-640, -200): its display found, upright" said "^DPI awareness .*DISPLAY.*, turned by 0 degrees"
convert reference.ppm -crop 640x480+0+0 +repage ppm:corner.ppm
verdict "output 1 at (-640, -200): its picture" same_picture grab.png corner.ppm

# --- The example host's snippet turns the frames upright too ---
# Its pixel (250, 175) lies in the picture window, whose pixels all differ from their neighbours.
expected=$(convert reference.ppm -crop 1x1+250+175 -depth 8 txt:- | sed -n 's/.*(\([0-9]*\),\([0-9]*\),\([0-9]*\)).*/B \3 G \2 R \1/p')
for degrees in 0 90 180 270; do
  run_program "$example" WINEDLLOVERRIDES=d3d11=n VITRINE_STANDIN_SCREEN=1 \
    VITRINE_STANDIN_ORIENTATION=$degrees -- "$version2" >out.txt 2>&1
  verdict "example host, turned by $degrees: exit 0" test $? -eq 0
  verdict "example host, turned by $degrees: upright, its pixel (250, 175) the screenshot's ($expected)" \
    said "frames of 1000 x 700 .*pixel (250, 175): $expected"
done

checks_done
