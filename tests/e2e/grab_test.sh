#!/usr/bin/env bash
# shellcheck disable=SC2015 # `check && pass || fail`: pass always succeeds
# End to end: vitrine-grab.exe captures a private Xvfb through the real Vitrine.dll on Wine's own
# Direct3D 11, with only the desktop duplication supplied (the build in grab-wine/, which carries
# the test-side provider), and its PNG must equal, pixel for pixel, a screenshot of the same X
# screen taken by xwd; scripts/grab.sh runs that build too. Then the tool's and grab.sh's exit
# status, messages and files for each way they can fail or be stopped; the cases that script
# platform faults run on the stand-in's screen mode.
#
# Arguments: the build's grab folder, the version 1 Vitrine.dll, scripts/wine/wine-run.sh, the build's
# grab-wine folder.
# WINEPREFIX is this test's own: a Wine prefix caches the monitors of the X display its first
# process saw, so one shared with tests on other displays would report their screens.
# Wine's own error messages stay on, so that a failing case shows what the platform said beside
# what the tool said; off are its fixme lines and the note that it finds no Vulkan loader (its
# Direct3D runs on GL here).
set -uo pipefail
export WINEDEBUG=fixme-all,err-vulkan
grab=$1 version1=$2 wine_run=$3 grab_wine=$4
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
source "$top/scripts/wine/xvfb.sh"
source "$top/scripts/wine/wine-session.sh"
scratch=$(mktemp -d)
pids=() mounted="" dead_lock="" as_root=()
cleanup() {
  for pid in "${background[@]:-}"; do [ -z "$pid" ] || kill -INT "$pid" 2>/dev/null; done
  # Wine's desktop process holds the display until the prefix's wineserver ends.
  [ ! -d "$WINEPREFIX" ] || wine_session_end
  # The windows first, then their server.
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill "${pids[i]}" 2>/dev/null; done
  xvfb_stop
  wait 2>/dev/null
  [ -z "$mounted" ] || "${as_root[@]}" umount "$mounted"
  [ -z "$dead_lock" ] || rm -f "$dead_lock"
  rm -rf "$scratch"
}
background=()
trap cleanup EXIT
cd "$scratch" || exit 1
mkdir -p "$(dirname "$WINEPREFIX")"

source "$top/tests/checks.sh"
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

# A display with no X server for as long as the test runs: its lock file names this shell,
# which every X server takes as the display in use, and no socket of it exists.
dead_display=""
for ((n = 29000; n < 30000; n++)); do
  [ ! -e "/tmp/.X11-unix/X$n" ] || continue
  # A lock left by a run that was killed names a process that is gone.
  pid=$({ tr -d ' ' <"/tmp/.X$n-lock"; } 2>/dev/null) && ! kill -0 "$pid" 2>/dev/null &&
    rm -f "/tmp/.X$n-lock"
  if (set -C && printf '%10d\n' $$ >"/tmp/.X$n-lock") 2>/dev/null; then
    dead_display=:$n dead_lock=/tmp/.X$n-lock
    break
  fi
done
[ -n "$dead_display" ] || {
  echo "FAIL no display number left to hold without a server"
  exit 1
}

# 1000 pixels make rows of 4000 bytes, which the staging pitch pads: a pitch mix-up shows. A
# second, smaller monitor, also at (0, 0), is output 1: two RandR outputs, whose rectangles every
# Wine reads as they are.
# A black root (Wine reads the root window's own background as black anyway); the picture is in
# windows: a gradient whose every pixel differs from its neighbours, with shapes, and the X logo.
x_heads_start 1000x700+0+0 640x480+0+0 -br -nolisten tcp || {
  echo "FAIL the two-monitor X server did not start"
  exit 1
}
convert -size 256x192 xc: -channel R -fx 'i/w' -channel G -fx 'j/h' -channel B -fx '(i+j)%32/31' \
  +channel -fill white -draw 'circle 128,96 160,96' -fill '#2040ff' \
  -draw 'polygon 10,180 60,120 110,180' -depth 8 picture.png
display -geometry +37+23 -title vitrine-e2e picture.png 2>/dev/null &
pids+=($!)
xlogo -geometry 150x120+500+400 -fg '#c02020' 2>/dev/null &
pids+=($!)

screenshot() { xwd -root -silent -out "$1.xwd" && convert "xwd:$1.xwd" -alpha off "ppm:$1.ppm"; }
# The windows are up and two screenshots in a row agree.
settled() {
  xwininfo -root -tree | grep -q vitrine-e2e && screenshot a && sleep 0.2 && screenshot b &&
    cmp -s a.ppm b.ppm
}
wait_for 120 "the test's windows drawn on its X server" settled || exit 1

# The runs follow each other in one session of the prefix, held on this display, so that no run
# starts while the last one's session is ending (its wineserver would refuse it).
# A run on another display, and the runs whose session must end with them, have a session of
# their own, ended before the next run starts one.
session_ended() { wineserver_wait || fail "the prefix's Wine session did not end within 60 s"; }
held() { "$wine_run" --hold-session || fail "holding the prefix's Wine session"; }
held
grabbing() { # folder overrides args...: runs the tool, its output in out.txt, returns its status
  local folder=$1 overrides=$2
  shift 2
  WINEDLLOVERRIDES=$overrides VITRINE_STANDIN_SCREEN=1 "$wine_run" "$folder/vitrine-grab.exe" \
    "$@" >out.txt 2>&1
}
differing() { compare -metric AE "$1" "$2" null: 2>&1; }
size_of() { identify -format '%wx%h' "$1" 2>/dev/null; }
no_leftovers() { ! find "$@" -name '*.vitrine-grab.tmp' | grep -q .; }
not() { ! "$@"; }
gone() { [ -n "$1" ] && ! kill -0 "$1" 2>/dev/null; } # a process, by its id
# said TEXT: out.txt holds TEXT; otherwise shows out.txt and fails.
said() { says out.txt "$1"; }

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
  size=$(size_of grab.ppm)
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
  convert grab.png -alpha off ppm:grab.ppm && [ "$(size_of grab.ppm)" = 640x480 ] &&
  [ "$(differing grab.ppm corner.ppm)" = 0 ]; then
  pass "output 1: its monitor's rectangle and picture"
else
  fail "output 1: not its monitor's rectangle and picture"
fi

# --- What the tool prints and returns ---
# The tool takes d3d11.dll from System32 only: the stand-in goes into the prefix's system folder,
# where d3d11=n picks it.
"$top/scripts/wine/install-standin.sh" "$wine_run" "$grab/standin/d3d11.dll" || fail "installing the stand-in"
mkdir alone relative && cp "$grab/vitrine-grab.exe" alone/ && cp "$version1" relative/
# The release package's layout: the version 2 build in version2\ beside the tool.
mkdir -p layout/version2 && cp "$grab/vitrine-grab.exe" layout/ && cp "$grab/Vitrine.dll" layout/version2/
# The provider on a d3d11 that is not Wine's: its DuplicateOutput answers, so it is kept.
mkdir refusing && cp "$grab_wine/vitrine-grab.exe" "$grab_wine/Vitrine.dll" refusing/
echo "an older picture" >kept.png
mkdir folder.png
# The stand-in's faults. DuplicateOutput is called by DXGI_Init, whose result it does not report,
# and then by each capture that finds no duplication.
denied=0x80070005 timeout=0x887A0027
# status|text expected|folder|overrides|environment|arguments
# The arguments are split at spaces; {scratch}, {grab} and {version1} in them then stand for
# those paths, each within one argument whatever the paths hold.
cases=(
  "0|output 3 cannot be enumerated: fell back to output 0|$grab/screen|d3d11=n||--output 3 --out {scratch}/fallback.png"
  "0|frames/s; DXGI_Capture took|$grab/screen|d3d11=n||--frames 5 --out {scratch}/frames.png"
  "0|^usage: vitrine-grab|$grab/screen|d3d11=n||--help"
  "0|^usage: vitrine-grab|$grab/screen|d3d11=n||/?"
  "0|loaded .*layout.version2.Vitrine.dll (version 2 build)|$scratch/layout|d3d11=n||--out {scratch}/layout.png"
  "0|^arguments are fine|$grab/screen|d3d11=n||--check --output 2 --frames 3 --out x.png"
  # Paths relative to the caller's folder, this one.
  "0|wrote .*[\\/]relative.png|$grab/screen|d3d11=n||--dll relative/Vitrine.dll --out relative.png"
  # A still desktop: time-outs count as answers once a frame has come.
  "0|captured 2 frames of 1000 x 700 and 2 time-outs|$grab/screen|d3d11=n|VITRINE_STANDIN_FAULTS=AcquireNextFrame:2:$timeout,AcquireNextFrame:3:$timeout|--frames 4 --out {scratch}/still.png"
  # -2 that passes, as when the secure desktop goes away.
  "0|retried: 2 x -2 VITRINE_CAPTURE_NO_DUPLICATION|$grab/screen|d3d11=n|VITRINE_STANDIN_FAULTS=DuplicateOutput:1:$denied,DuplicateOutput:2:$denied,DuplicateOutput:3:$denied|--out {scratch}/passes.png"
  "1|answers E_NOTIMPL (0x80004001)|$grab|d3d11=b||--out {scratch}/none.png"
  "1|DuplicateOutput (vtable slot 22) answered 0x00000000, not Wine's E_NOTIMPL: refusing|$scratch/refusing|d3d11=n||--out {scratch}/none.png"
  # A frame that is not the monitor's size is no picture of it.
  "1|the frame is 800 x 600 but the monitor's rectangle is 1000 x 700|$grab/screen|d3d11=n|VITRINE_STANDIN_FRAME=800x600|--out {scratch}/kept.png"
  # A screen that cannot be read (no X server) is a failed frame, never a picture.
  "1|returned -20 VITRINE_CAPTURE_WAIT_FAILED|$grab/screen|d3d11=n|DISPLAY=$dead_display|--out {scratch}/kept.png"
  "1|cannot load .*alone.version2.Vitrine.dll: not found|$scratch/alone|d3d11=n||--out {scratch}/none.png"
  "1|cannot load .*kept.png: error 193, .*kept.png|$grab/screen|d3d11=n||--dll {scratch}/kept.png"
  "1|cannot load .*missing.Vitrine.dll|$grab/screen|d3d11=n||--dll {scratch}/missing/Vitrine.dll"
  "1|is not a Vitrine library|$grab/screen|d3d11=n||--dll C:\\windows\\system32\\kernel32.dll"
  "1|is not a Vitrine library|$grab/screen|d3d11=n||--dll {grab}/standin/d3d11.dll"
  "1|captures output 0 only|$grab/screen|d3d11=n||--dll {version1} --output 1"
  "1|cannot create .*missing.grab.png.*vitrine-grab.tmp: error 3, |$grab/screen|d3d11=n||--out {scratch}/missing/grab.png"
  "1|cannot replace .*folder.png with .*: error 5, it is a folder; the existing|$grab/screen|d3d11=n||--out {scratch}/folder.png"
  "2|--frames: 0 is less than 1|$grab/screen|d3d11=n||--frames 0"
  "2|--frames: 2x is not a whole number|$grab/screen|d3d11=n||--frames 2x"
  "2|--frames: 1000001 is more than 1000000|$grab/screen|d3d11=n||--frames 1000001"
  "2|--output: -1 is negative|$grab/screen|d3d11=n||--output -1"
  "2|--output: abc is not a whole number|$grab/screen|d3d11=n||--output abc"
  "2|--out needs a value (a file)|$grab/screen|d3d11=n||--out"
  "2|--out is given twice|$grab/screen|d3d11=n||--out a.png --out b.png"
  "2|unknown option --bogus|$grab/screen|d3d11=n||--bogus"
  "2|unexpected argument 'stray'|$grab/screen|d3d11=n||stray"
)
for entry in "${cases[@]}"; do
  IFS='|' read -r want text folder overrides environment arguments <<<"$entry"
  read -r -a args <<<"$arguments"
  args=("${args[@]//\{scratch\}/"$scratch"}")
  args=("${args[@]//\{grab\}/"$grab"}")
  args=("${args[@]//\{version1\}/"$version1"}")
  read -r -a variables <<<"$environment"
  other_display=""
  [[ $environment != *DISPLAY=* ]] || {
    other_display=1
    wine_session_end
  }
  env "${variables[@]}" WINEDLLOVERRIDES="$overrides" VITRINE_STANDIN_SCREEN=1 "$wine_run" \
    "$folder/vitrine-grab.exe" "${args[@]}" >out.txt 2>&1
  status=$?
  [ -z "$other_display" ] || {
    session_ended
    held
  }
  label="vitrine-grab ${args[*]} (${folder##*/}, $overrides${environment:+, $environment})"
  if [ $status -eq "$want" ] && grep -q -- "$text" out.txt; then
    pass "$label: exit $status, '$text'"
  else
    fail "$label: exit $status, expected $want and '$text'"
    echo "    command: ${variables[*]} WINEDLLOVERRIDES=$overrides VITRINE_STANDIN_SCREEN=1" \
      "$wine_run $folder/vitrine-grab.exe ${args[*]}"
    # Every message of the tool starts "vitrine-grab:" or is one of its reports.
    grep -qE '^(vitrine-grab:|loaded |usage: |arguments are fine)' out.txt ||
      echo "    the tool itself printed nothing: it did not start, or Wine ended it; Wine said:"
    sed 's/^/    | /' out.txt
  fi
  # No message shows a system message's insert unfilled ("Bad EXE format for %1").
  if grep -q '%[0-9]' out.txt; then fail "$label: an unfilled insert"; fi
  # Bad arguments print the usage line; a failure says that nothing was written.
  if [ "$want" -eq 2 ] && ! grep -q '^usage: vitrine-grab' out.txt; then
    fail "$label: no usage line"
  fi
done
check "no picture after a failure" test ! -e none.png
check "the older picture survives every failed run" grep -qx "an older picture" kept.png
check "a folder as the target stays an empty folder" test -d folder.png -a -z "$(ls -A folder.png)"
check "no temporary file is left after a failure" no_leftovers "$scratch"
check "a relative --out is the caller's folder" test "$(size_of relative.png)" = 1000x700
check "an existing picture is replaced by a complete one" test "$(size_of still.png)" = 1000x700

# --- A full file system: the previous picture stays, the temporary file goes ---
# Mounting takes root: a user runs it through sudo, which must not wait for a password.
[ "$(id -u)" -eq 0 ] || as_root=(sudo -n)
mkdir full
if "${as_root[@]}" mount -t tmpfs -o "size=64k,uid=$(id -u),gid=$(id -g)" tmpfs full 2>/dev/null; then
  mounted=$scratch/full
  echo "an older picture" >full/grab.png
  # Leave less room than the picture needs.
  head -c 60000 /dev/zero >full/filler 2>/dev/null
  grabbing "$grab/screen" d3d11=n --out "$scratch/full/grab.png"
  status=$?
  check "full disk: exit 1" test $status -eq 1
  check "full disk: the message names the file and the cause" \
    said "writing .*full.grab.png.*failed: error 112, .*; the existing .*full.grab.png is unchanged"
  check "full disk: the older picture is unchanged" grep -qx "an older picture" full/grab.png
  check "full disk: no temporary file is left" no_leftovers full
else
  fail "full disk: cannot mount a small tmpfs (as root, or as a user with sudo without a password)"
fi

# --- Signals: the tool ends at once with 130 or 143, writing nothing ---
# Each in a session of its own, which must end with the tool.
wine_session_end || fail "ending the prefix's held Wine session"
stopping() { # signal expected-status: stops a long capture of the tool started directly
  echo "an older picture" >stopped.png
  # Emptied here, not by the background job's redirection, which may come after the first look
  # for the tool's line: the previous case's output must not answer for this one.
  : >out.txt
  WINEDLLOVERRIDES=d3d11=n VITRINE_STANDIN_SCREEN=1 "$wine_run" "$grab/screen/vitrine-grab.exe" \
    --frames 1000000 --out "$scratch/stopped.png" >out.txt 2>&1 &
  local pid=$!
  background+=("$pid")
  # Its console handler is set before it prints the monitor; a second later it is capturing.
  wait_for 120 "tool, SIG$1: the tool prints its monitor" grep -q '^output 0' out.txt || {
    sed 's/^/    | /' out.txt
    return
  }
  sleep 1
  kill -"$1" "$pid"
  local started=$SECONDS
  wait "$pid"
  local status=$?
  check "tool, SIG$1: exit $status, expected $2" test $status -eq "$2"
  check "tool, SIG$1: ends within 5 s" test $((SECONDS - started)) -le 5
  check "tool, SIG$1: the older picture is unchanged" grep -qx "an older picture" stopped.png
  check "tool, SIG$1: no temporary file is left" no_leftovers "$scratch"
}
stopping INT 130
check "tool, SIGINT: says that nothing was written" \
  said "stopped by Ctrl-C: nothing written; the existing .*stopped.png is unchanged"
session_ended
stopping TERM 143
check "tool, SIGTERM: the prefix's Wine session ends" timeout 20 wineserver -w

# --- scripts/grab.sh: its own prefix and display, one run at a time, signals passed on ---
# A tree of its own, so that its prefix is this test's; the tool folder is this build's.
mkdir -p tree/grab && ln -s "$grab_wine" tree/grab-wine
export VITRINE_GRAB_TREE=$scratch/tree
script() { "$top/scripts/grab.sh" "$@"; }
# A Wine session of the tests' prefix stays up on this test's display meanwhile: grab.sh must not
# take its monitors (1000x700) for those of the display it captures (1280x1024).
WINEDLLOVERRIDES=d3d11=n VITRINE_STANDIN_SCREEN=1 "$wine_run" "$grab/screen/vitrine-grab.exe" \
  --frames 1000000 --out "$scratch/session.png" >session.txt 2>&1 &
background+=($!)
wait_for 120 "a session on the test's display" grep -q '^output 0' session.txt ||
  sed 's/^/    | /' session.txt

(unset DISPLAY && script --out script.png) >out.txt 2>&1
status=$?
check "grab.sh: exit 0, expected 0" test $status -eq 0
check "grab.sh: names the picture" said "^the picture is $scratch/script.png"
check "grab.sh: its private display's whole screen, 1280x1024" test "$(size_of script.png)" = 1280x1024
check "grab.sh: its own prefix" test -d tree/grab/wineprefix
# Its X clients started cold, with a prefix made anew: each window is in the picture, where
# grab.sh put it, and not black (the root is).
share_drawn() { # picture geometry: the share of that part's pixels that are not black
  convert "$1" -crop "$2" +repage -alpha off -fill white +opaque black -colorspace gray \
    -format '%[fx:mean]' info:
}
kept=$(dirname "$WINEPREFIX")/grab.sh-picture.png
rm -f "$kept"
for window in "picture 480x320+60+60" "clock 240x240+620+60" "logo 240x240+620+400"; do
  read -r name geometry <<<"$window"
  share=$(share_drawn script.png "$geometry")
  if awk -v s="$share" 'BEGIN { exit !(s > 0.5) }'; then
    pass "grab.sh: the $name is drawn at $geometry"
  else
    fail "grab.sh: the $name is not drawn at $geometry: $share of it is not black (picture kept" \
      "as $kept); grab.sh said:"
    cp script.png "$kept"
    sed 's/^/    | /' out.txt
  fi
done
check "grab.sh: nothing drawn outside the windows" \
  awk -v s="$(share_drawn script.png 100x100+1100+800)" 'BEGIN { exit !(s == 0) }'

(unset DISPLAY && script --output -1 --out script.png) >out.txt 2>&1
status=$?
check "grab.sh, a bad argument: exit 2" test $status -eq 2
check "grab.sh, a bad argument: named with its reason" said "output: -1 is negative"
check "grab.sh, a bad argument: checked before an X server starts" not grep -q capturing out.txt

DISPLAY=$dead_display script --out script.png >out.txt 2>&1
status=$?
check "grab.sh, DISPLAY naming no server: exit 1" test $status -eq 1
check "grab.sh, DISPLAY naming no server: says so" said "names no X server"

# Job control, so that the background run gets SIGINT as from a terminal.
set -m
scripted() { # signal expected-status
  echo "an older picture" >stopped.png
  : >first.txt # as in stopping(): the previous run's lines must not answer for this one
  (unset DISPLAY && exec "$top/scripts/grab.sh" --frames 1000000 --out "$scratch/stopped.png") \
    >first.txt 2>&1 &
  local pid=$!
  background+=("$pid")
  wait_for 300 "grab.sh, SIG$1: the tool prints its monitor" grep -q '^output 0' first.txt || {
    sed 's/^/    | /' first.txt
    return
  }
  local display server
  display=$(sed -n 's/^capturing a private Xvfb on //p' first.txt)
  # The server by its process, a child of grab.sh: once it is gone, another test's Xvfb may
  # take the display's number at once.
  server=$(pgrep -P "$pid" -x Xvfb)
  # A second run meanwhile says why it cannot run.
  (unset DISPLAY && script --out second.png) >out.txt 2>&1
  check "grab.sh, a second run at once: exit 1" test $? -eq 1
  check "grab.sh, a second run at once: says why" said "another run (pid $pid on DISPLAY $display) holds the Wine prefix"
  kill -"$1" "$pid"
  local started=$SECONDS
  wait "$pid"
  local status=$?
  cp first.txt out.txt
  check "grab.sh, SIG$1: exit $status, expected $2" test $status -eq "$2"
  check "grab.sh, SIG$1: ends within 15 s" test $((SECONDS - started)) -le 15
  check "grab.sh, SIG$1: the tool says that nothing was written" said "nothing written"
  check "grab.sh, SIG$1: the older picture is unchanged" grep -qx "an older picture" stopped.png
  check "grab.sh, SIG$1: its X server is gone" gone "$server"
  check "grab.sh, SIG$1: its prefix's Wine processes are gone" \
    env WINEPREFIX="$scratch/tree/grab/wineprefix" timeout 20 wineserver -w
}
scripted INT 130
scripted TERM 143
set +m

checks_done
