#!/usr/bin/env bash
# Runs a Windows program under Wine on a private X server with two monitors (two RandR outputs
# of Xorg's dummy driver, both at (0, 0)) and appends the heads the X server reports to its
# arguments, as "left,top,right,bottom".
#   run-on-xvfb.sh WINE-RUNNER PROGRAM [ARGUMENTS...]
# WINEPREFIX must name the prefix the runner uses. Missing pieces are failures, never skips.
set -euo pipefail
runner=$1 program=$2
shift 2

# Wine's Direct3D runs on Mesa's GL of the program's architecture, whose Linux libraries
# VITRINE_LINUX_LIBDIR names (the 32-bit ones by default); Wine reads the monitors through
# XRandR.
libdir=${VITRINE_LINUX_LIBDIR:-/usr/lib/i386-linux-gnu}
for lib in libGL.so.1 libGLX_mesa.so.0 dri/swrast_dri.so libXrandr.so.2; do
  if [[ ! -e $libdir/$lib ]]; then
    echo "run-on-xvfb: $libdir/$lib is missing (scripts/setup.sh installs it)" >&2
    exit 1
  fi
done

source "$(dirname "${BASH_SOURCE[0]}")/xvfb.sh"
source "$(dirname "${BASH_SOURCE[0]}")/wine-session.sh"
program_pid='' held='' caller_display=${DISPLAY-} caller_had_display=${DISPLAY+1}
# shellcheck disable=SC2317 # called by a trap
stop() {
  if [[ -n $program_pid ]]; then
    kill "$program_pid" 2>/dev/null || true
    wait "$program_pid" 2>/dev/null || true
  fi
  xvfb_stop
  # Held again on the caller's display, not on the one just stopped.
  if [[ -n $held ]]; then
    unset DISPLAY
    [[ -z $caller_had_display ]] || export DISPLAY=$caller_display
    wine_session_hold || exit 1
  fi
}
trap stop EXIT
trap 'exit 1' HUP INT TERM

x_heads_start 1280x1024+0+0 800x600+0+0 -nolisten tcp || exit 1

# "  head #1: 800x600 @ 0,0" becomes "0,0,800,600".
heads=()
while read -r w h x y; do
  heads+=("$x,$y,$((x + w)),$((y + h))")
done < <(xdpyinfo -ext XINERAMA |
  sed -nE 's/^ *head #[0-9]+: ([0-9]+)x([0-9]+) @ (-?[0-9]+),(-?[0-9]+)$/\1 \2 \3 \4/p')
if ((${#heads[@]} != 2)); then
  echo "run-on-xvfb: expected two heads on $DISPLAY, found ${#heads[@]}" >&2
  exit 1
fi
echo "run-on-xvfb: DISPLAY=$DISPLAY heads ${heads[*]}"

# A work area (x, y, width, height) as a top panel would leave it, so that every monitor's work
# area differs from the monitor itself, as on a real desktop.
xprop -root -format _NET_WORKAREA 32c -set _NET_WORKAREA 0,24,1280,976

# Wine's display settings belong to the prefix's running session, which takes them from the
# display of the process that started it: the session of another display ends first (held, it
# is ended, and held again afterwards: the caller runs nothing else in the prefix meanwhile),
# and ours ends while its display still exists.
if wine_session_held; then
  held=1
  wine_session_end || exit 1
else
  wineserver_wait || {
    echo "run-on-xvfb: the prefix's Wine session did not end" >&2
    exit 1
  }
fi
# In the background, so that a signal stops it and the server at once.
"$runner" "$program" "$@" "${heads[@]}" &
program_pid=$!
status=0
wait "$program_pid" || status=$?
program_pid=
wineserver_wait || true
exit "$status"
