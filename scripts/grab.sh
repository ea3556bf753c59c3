#!/usr/bin/env bash
# The main job: builds everything, then captures a monitor to a PNG with vitrine-grab.exe
# through the real Vitrine.dll on Wine's own Direct3D 11, with only the desktop duplication
# supplied (below).
#
# With DISPLAY set it captures that display; otherwise it starts a private Xvfb showing a clock,
# the X logo and a coloured picture, and stops it on exit. Arguments go to the tool
# (scripts/grab.sh --help lists them), which checks them before anything is built or started;
# relative paths are the caller's. The PNG goes to build/x86/grab/vitrine-grab.png unless --out
# says otherwise. Exit status: the tool's (0 written, 1 failed, 2 bad arguments, 3 crashed), 130
# or 143 when stopped by SIGINT or SIGTERM, which are passed on to the tool.
#
# The tool (the 32-bit one) runs in a Wine prefix of its own, build/x86/grab/wineprefix, never
# the tests'. A prefix's session shows the monitors of the X display it started on, so one run at
# a time holds it; a second run says so and exits 1.
#
# VITRINE_GRAB_TREE=DIR uses the build tree DIR as it is, without building (the tests do).
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
source "$top/scripts/wine-environment.sh"
# The private desktop's X clients in one locale: in a Turkish one ImageMagick's display aborts
# and the Xt clients find no font set, so the picture would lack its windows.
export LC_ALL=C.UTF-8
tree=${VITRINE_GRAB_TREE:-$top/build/x86}
prefix=$tree/grab/wineprefix
lock=$tree/grab/wineprefix.lock
out=$tree/grab/vitrine-grab.png

# --- The platform beneath the library: the only part that knows what stands in for it --------
# Wine's own Direct3D 11 lacks desktop duplication alone. This build of the tool carries the
# test-side duplication provider, installed before main, which supplies only that: each frame is
# read from the X screen through GDI into a texture of Wine's, on the library's own device.
tool_folder=$tree/grab-wine
tool_environment=("WINEDLLOVERRIDES=d3d11,dxgi=b")

# Replaces the calling (sub)shell, so that a signal sent to its pid reaches the tool. Only this
# script holds the prefix's lock (descriptor 9), not the processes it starts: a wineserver
# that outlives it must not keep the next run out.
exec_tool() {
  exec env WINEPREFIX="$prefix" "${tool_environment[@]}" "$top/scripts/wine/wine-run.sh" \
    "$tool_folder/vitrine-grab.exe" "$@" 9>&-
}

# --- Arguments: only --out and --help concern this script; the tool judges them all ----------
help="" out_given=""
for ((i = 1; i <= $#; i++)); do
  case "${!i}" in
    --help | -h) help=1 ;;
    --out)
      j=$((i + 1)) out_given=1
      # A missing or empty value is the tool's to report.
      [ -z "${!j:-}" ] || out=$(realpath -m -- "${!j}")
      ;;
  esac
done
out_arguments=()
[ -n "$out_given" ] || out_arguments=(--out "$out")

mkdir -p "$tree/grab"
exec 9>>"$lock"
if ! flock -n 9; then
  echo "grab.sh: another run ($(cat "$lock" 2>/dev/null || echo "pid unknown")) holds the Wine" \
    "prefix $prefix. A prefix's session shows the monitors of the X display it started on, so" \
    "a second capture in it would be cut to that display's monitors. Wait for it to end." >&2
  exit 1
fi
echo "pid $$" >"$lock"

# --- Clean-up, set before anything starts: a signal at any step ends what runs ---------------
source "$top/scripts/wine/xvfb.sh"
source "$top/scripts/wine/wine-session.sh"
scratch=$(mktemp -d)
clients=() tool_pid="" signalled=""
# stop_tool: SIGINT to the tool (its Ctrl-C), then at most 10 s for it to end. Wine handles
# SIGINT by creating a thread inside its signal handler, which deadlocks when the signal finds
# the thread it lands on inside the C library's allocator; the tool keeps its main thread out of
# such code, and should Wine still hang, the tool is killed, and that is said.
# shellcheck disable=SC2317 # called by the traps' functions
stop_tool() {
  [ -n "$tool_pid" ] && kill -0 "$tool_pid" 2>/dev/null || return 0
  kill -INT "$tool_pid" 2>/dev/null || true
  if ! timeout 10 tail --pid="$tool_pid" -f /dev/null; then
    echo "grab.sh: vitrine-grab did not end within 10 s of SIGINT: killed" >&2
    kill -KILL "$tool_pid" 2>/dev/null || true
  fi
  wait "$tool_pid" 2>/dev/null || true
}
# shellcheck disable=SC2317 # called by a trap
cleanup() {
  stop_tool
  # Wine's desktop process keeps the display until its wineserver ends; waiting for that also
  # keeps the next run from meeting a session that still knows this display's monitors. On a
  # signal there is no waiting: the prefix's processes are ended.
  if [ -n "$signalled" ]; then
    WINEPREFIX=$prefix wineserver -k 2>/dev/null || true
  else
    WINEPREFIX=$prefix wineserver_wait || WINEPREFIX=$prefix wineserver -k 2>/dev/null || true
  fi
  # The windows first, then their server.
  for ((i = ${#clients[@]} - 1; i >= 0; i--)); do kill "${clients[i]}" 2>/dev/null || true; done
  xvfb_stop
  rm -rf "$scratch"
}
trap cleanup EXIT
# The tool stops on SIGINT (its Ctrl-C), says that nothing was written and exits 130; SIGTERM is
# passed on the same way, since a Windows program cannot catch it.
# shellcheck disable=SC2317 # called by a trap
stop() {
  signalled=$1
  echo "grab.sh: SIG$1: stopping vitrine-grab and the X server" >&2
  stop_tool
  [ "$1" = INT ] && exit 130
  exit 143
}
trap 'stop INT' INT
trap 'stop TERM' TERM
# tool_waiting ARGUMENTS...: the tool in the background, waited for, so that a signal reaches
# the trap at once rather than after the tool; its status is returned.
tool_waiting() {
  local status=0
  exec_tool "$@" &
  tool_pid=$!
  wait "$tool_pid" || status=$?
  tool_pid=""
  return $status
}

build() {
  [ -z "${VITRINE_GRAB_TREE:-}" ] || return 0
  source "$top/scripts/disk.sh"
  disk_needed "$disk_grab" "scripts/grab.sh (both trees and a Wine prefix)" "$top/build" \
    "$top/build" || exit 1
  echo "building (a first run installs the toolchain and Wine first) ..."
  "$top/scripts/build.sh" >/dev/null
}
# The check runs without a display; its session must end before the capture starts one.
check_arguments() {
  local status=0 display=${DISPLAY-} had_display=${DISPLAY+yes}
  unset DISPLAY
  tool_waiting --check "$@" || status=$?
  [ -z "$had_display" ] || export DISPLAY=$display
  WINEPREFIX=$prefix wineserver -k 9>&- 2>/dev/null || true
  return $status
}
if [ -n "$help" ]; then
  [ -e "$tool_folder/vitrine-grab.exe" ] || build
  status=0
  tool_waiting --help || status=$?
  exit $status
fi
if [ -e "$tool_folder/vitrine-grab.exe" ]; then
  check_arguments "$@" >/dev/null || exit 2
  build
else
  build
  check_arguments "$@" >/dev/null || exit 2
fi

# --- Display and tool -------------------------------------------------------------------------
# drawn TITLE: the window of that title is viewable and shows something other than black.
drawn() {
  local id
  id=$(xwininfo -name "$1" 2>/dev/null | awk '/Window id:/ {print $4}')
  [ -n "$id" ] && xwininfo -id "$id" 2>/dev/null | grep -q 'Map State: IsViewable' &&
    [ "$(xwd -id "$id" -silent 2>/dev/null | convert xwd:- -format '%[fx:maxima>0]' info: 2>/dev/null)" = 1 ]
}
if [ -z "${DISPLAY:-}" ]; then
  # A black root, as Wine reads the root window anyway; the windows carry the picture.
  xvfb_start -screen 0 1280x1024x24 -br -nolisten tcp 9>&- || exit 1
  convert -size 480x320 xc: -channel R -fx 'i/w' -channel G -fx 'j/h' -channel B -fx '1-i/w' \
    +channel -fill white -draw 'circle 240,160 300,160' -fill '#203060' \
    -draw 'rectangle 30,30 130,90' -draw 'polygon 360,290 420,200 470,290' "$scratch/picture.png"
  display -geometry +60+60 -title vitrine-picture "$scratch/picture.png" 2>>"$scratch/x.log" 9>&- &
  clients+=($!)
  xclock -geometry 240x240+620+60 -title vitrine-clock -update 1 2>>"$scratch/x.log" 9>&- &
  clients+=($!)
  xlogo -geometry 240x240+620+400 -title vitrine-logo -fg '#c02020' 2>>"$scratch/x.log" 9>&- &
  clients+=($!)
  # A first start of the X clients on a cold machine can take seconds: the capture waits until
  # each window is mapped and drawn (not black on the black root), for at most 60 s.
  waiting=(vitrine-picture vitrine-clock vitrine-logo)
  for ((tries = 600; tries > 0 && ${#waiting[@]} > 0; tries--)); do
    still=()
    for name in "${waiting[@]}"; do drawn "$name" || still+=("$name"); done
    waiting=("${still[@]}")
    [ ${#waiting[@]} -eq 0 ] || sleep 0.1
  done
  if [ ${#waiting[@]} -gt 0 ]; then
    echo "grab.sh: not drawn within 60 s, so missing from the picture: ${waiting[*]}" >&2
    sed 's/^/    /' "$scratch/x.log" >&2
  fi
  sleep 0.2 # one more frame's time
  echo "capturing a private Xvfb on $DISPLAY"
elif xdpyinfo >/dev/null 2>&1; then
  echo "capturing the X display $DISPLAY"
else
  echo "grab.sh: DISPLAY=$DISPLAY names no X server that accepts a connection; unset DISPLAY" \
    "to capture a private Xvfb" >&2
  exit 1
fi
echo "pid $$ on DISPLAY $DISPLAY" >"$lock"

status=0
tool_waiting "${out_arguments[@]}" "$@" || status=$?
[ "$status" -ne 0 ] || echo "the picture is $out"
exit "$status"
