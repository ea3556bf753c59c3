# shellcheck shell=bash
# shellcheck disable=SC2154 # wine_run and grab are the sourcing script's, where it uses them
# Sourced by every e2e script first: tests/checks.sh, Wine's session and X server helpers, and
# what the scripts share. It makes a scratch folder the current one; on exit that goes, and so
# does whatever the script registered meanwhile: processes in `background` (sent SIGINT, as a
# stopped run), windows in `windows` (ended, last first), the session of a prefix of its own
# (own_prefix), the X server, a mount (`mounted`) and a display's lock (hold_dead_display).
# Needs wine_run, and grab (the build's grab folder) for install_standin.
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
source "$top/tests/checks.sh"
source "$top/scripts/wine/xvfb.sh"
source "$top/scripts/wine/wine-session.sh"
scratch=$(mktemp -d)
background=() windows=() mounted="" dead_lock="" prefix_is_own="" as_root=()
cleanup() {
  local i
  for i in "${background[@]}"; do kill -INT "$i" 2>/dev/null; done
  # Wine's desktop process holds the display until the prefix's session ends.
  [ -z "$prefix_is_own" ] || [ ! -d "$WINEPREFIX" ] || wine_session_end
  for ((i = ${#windows[@]} - 1; i >= 0; i--)); do kill "${windows[i]}" 2>/dev/null; done
  xvfb_stop
  wait 2>/dev/null
  [ -z "$mounted" ] || "${as_root[@]}" umount "$mounted"
  [ -z "$dead_lock" ] || rm -f "$dead_lock"
  rm -rf "$scratch"
}
trap cleanup EXIT
cd "$scratch" || exit 1

# own_prefix: WINEPREFIX is this test's alone (a prefix's session shows the monitors of the
# display it started on): its folder is made, and its session is ended on exit.
own_prefix() {
  mkdir -p "$(dirname "$WINEPREFIX")"
  prefix_is_own=1
}

# patience: the seconds each run of a program may take, where the script sets it, so that one
# that hangs (a host whose library crashed may wait in Wine's debugger) fails its case with
# status 124 instead of holding the test to its ctest time-out. Unset, a run takes as long as
# it takes: a loaded machine only makes it slower.
patience=""

# run_program PROGRAM VARIABLE=VALUE... -- ARGUMENTS...: the Windows program under Wine with those
# variables; its standard output and error are the caller's. Returns its status.
run_program() {
  local program=$1 variables=() limit=()
  shift
  while [ "$1" != -- ]; do
    variables+=("$1")
    shift
  done
  shift
  [ -z "$patience" ] || limit=(timeout "$patience")
  env "${variables[@]}" "${limit[@]}" "$wine_run" "$program" "$@"
}
# run_tool FOLDER VARIABLE=VALUE... -- ARGUMENTS...: FOLDER's vitrine-grab.exe, on the stand-in's
# screen mode (WINEDLLOVERRIDES=d3d11,dxgi=n, VITRINE_STANDIN_SCREEN=1) unless the variables say
# otherwise.
run_tool() {
  local folder=$1
  shift
  run_program "$folder/vitrine-grab.exe" WINEDLLOVERRIDES=d3d11,dxgi=n VITRINE_STANDIN_SCREEN=1 "$@"
}
# grabbing FOLDER VARIABLE=VALUE... -- ARGUMENTS...: run_tool, all it prints in the scratch
# folder's out.txt as text, whatever the current folder.
grabbing() {
  local status
  run_tool "$@" >"$scratch/out.raw" 2>&1
  status=$?
  windows_text <"$scratch/out.raw" >"$scratch/out.txt"
  return $status
}
# streaming FOLDER VARIABLE=VALUE... -- ARGUMENTS...: run_tool, its standard error in the scratch
# folder's err.txt as text; its standard output (a raw stream, say) the caller's.
streaming() {
  local status
  run_tool "$@" 2>"$scratch/err.raw"
  status=$?
  windows_text <"$scratch/err.raw" >"$scratch/err.txt"
  return $status
}

# said PATTERN: what the program said, the file said_in (out.txt unless the script sets it),
# holds PATTERN.
said_in=$scratch/out.txt
said() { grep -q -- "$1" "$said_in"; }
# verdict LABEL COMMAND...: a check that shows, indented beneath it when it fails, what the
# program said: the files in `shown` (out.txt unless the script sets them).
shown=("$scratch/out.txt")
verdict() {
  local before=$failures
  check "$@"
  [ "$failures" -eq "$before" ] || cat "${shown[@]}" 2>/dev/null | sed 's/^/    | /'
}

# wait_for SECONDS WHAT COMMAND...: polls COMMAND until it succeeds. After SECONDS it fails WHAT
# and returns 1, so that nothing goes on as if the condition held: a slow machine only waits.
wait_for() {
  local seconds=$1 what=$2 end=$((SECONDS + $1))
  shift 2
  until "$@"; do
    ((SECONDS < end)) || {
      fail "$what: not within $seconds s"
      return 1
    }
    sleep 0.1
  done
}

# screenshot NAME: xwd's picture of the X screen, as NAME.ppm.
screenshot() { xwd -root -silent -out "$1.xwd" && convert "xwd:$1.xwd" -alpha off "ppm:$1.ppm"; }
# size_of PICTURE: its width and height, as WIDTHxHEIGHT.
size_of() { identify -format '%wx%h' "$1" 2>/dev/null; }
# same_picture PICTURE REFERENCE: the picture exists and has the reference's pixels, alpha aside.
same_picture() {
  [ -s "$1" ] && convert "$1" -alpha off ppm:same.ppm &&
    [ "$(compare -metric AE same.ppm "$2" null: 2>&1)" = 0 ]
}

# start_two_heads: the private X server of the tests on two monitors, both at (0, 0) on X:
# output 0 1000 x 700 (rows of 4000 bytes, which the staging pitch pads: a pitch mix-up shows),
# output 1 640 x 480, on a black root (Wine reads the root window's own background as black
# anyway). Two RandR outputs, whose rectangles every Wine reads as they are.
start_two_heads() {
  x_heads_start 1000x700+0+0 640x480+0+0 -br -nolisten tcp ||
    fail "the two-monitor X server did not start"
}
# install_standin: the stand-in and its dxgi.dll in the prefix's system folder, where
# d3d11,dxgi=n picks them: the tool takes both from System32 only.
install_standin() {
  "$top/scripts/wine/install-standin.sh" "$wine_run" "$grab/standin/d3d11.dll" \
    "$grab/standin/dxgi.dll" ||
    fail "installing the stand-in"
}
# hold_session: holds the prefix's session on this display, so that no run starts while the
# last one's session is ending (its wineserver would refuse it).
hold_session() { "$wine_run" --hold-session || fail "holding the prefix's Wine session"; }

# hold_dead_display: dead_display, a display with no X server for as long as the test runs: its
# lock file names this shell, which every X server takes as the display in use, and no socket
# of it exists.
hold_dead_display() {
  local n pid
  for ((n = 29000; n < 30000; n++)); do
    [ ! -e "/tmp/.X11-unix/X$n" ] || continue
    # A lock left by a run that was killed names a process that is gone.
    pid=$({ tr -d ' ' <"/tmp/.X$n-lock"; } 2>/dev/null) && ! kill -0 "$pid" 2>/dev/null &&
      rm -f "/tmp/.X$n-lock"
    if (set -C && printf '%10d\n' $$ >"/tmp/.X$n-lock") 2>/dev/null; then
      # shellcheck disable=SC2034 # dead_display is the sourcing script's
      dead_display=:$n dead_lock=/tmp/.X$n-lock
      return
    fi
  done
  fail "no display number left to hold without a server"
  return 1
}
