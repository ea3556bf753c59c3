#!/usr/bin/env bash
# shellcheck disable=SC2015 # `check && pass || fail`: pass always succeeds
# End to end: vitrine-grab.exe captures a private X server through the real Vitrine.dll on Wine's
# own Direct3D 11, with only the desktop duplication supplied (the build in grab-wine/, which
# carries the test-side provider), and its PNG must equal, pixel for pixel, a screenshot of the
# same X screen taken by xwd. Then the tool's exit status, messages and files for each way it
# can fail or be stopped; the cases that script platform faults run on the stand-in's screen
# mode. scripts/grab.sh is grab_script_test.sh's.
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
source "$(dirname "${BASH_SOURCE[0]}")/helpers.sh"
hold_dead_display || exit 1
source "$top/tests/e2e/two_heads.sh"

# The runs follow each other in the session two_heads.sh holds on this display. A run on another
# display, and the runs whose session must end with them, have a session of their own, ended
# before the next run starts one.
session_ended() { wineserver_wait || fail "the prefix's Wine session did not end within 60 s"; }
differing() { compare -metric AE "$1" "$2" null: 2>&1; }
no_leftovers() { ! find "$@" -name '*.vitrine-grab.tmp' | grep -q .; }

# Where X put the picture: xwininfo's corner is outside the window's border.
at=$(xwininfo -name vitrine-heads | awk '/Absolute upper-left X/ {x = $4} /Absolute upper-left Y/ {y = $4}
  /Border width/ {b = $3} END {print "+" x + b "+" y + b}')

# --- The picture, through both builds ---
for build in 2 1; do
  rm -f grab.png
  if [ $build = 2 ]; then dll=(); else dll=(--dll "$version1"); fi
  grabbing "$grab_wine" WINEDLLOVERRIDES=d3d11,dxgi=b -- "${dll[@]}" --out "$scratch/grab.png"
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
grabbing "$grab_wine" WINEDLLOVERRIDES=d3d11,dxgi=b -- --output 1 --out "$scratch/grab.png"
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
  "0|output 3 cannot be enumerated: fell back to output 0|$grab/screen|d3d11,dxgi=n||--output 3 --out {scratch}/fallback.png"
  "0|frames/s; DXGI_Capture took|$grab/screen|d3d11,dxgi=n||--frames 5 --out {scratch}/frames.png"
  "0|^usage: vitrine-grab|$grab/screen|d3d11,dxgi=n||--help"
  "0|^usage: vitrine-grab|$grab/screen|d3d11,dxgi=n||/?"
  "0|loaded .*layout.version2.Vitrine.dll (version 2 build)|$scratch/layout|d3d11,dxgi=n||--out {scratch}/layout.png"
  "0|^arguments are fine|$grab/screen|d3d11,dxgi=n||--check --output 2 --frames 3 --out x.png"
  # Paths relative to the caller's folder, this one.
  "0|wrote .*[\\/]relative.png|$grab/screen|d3d11,dxgi=n||--dll relative/Vitrine.dll --out relative.png"
  # A still desktop: time-outs count as answers once a frame has come.
  "0|captured 2 frames of 1000 x 700 and 2 time-outs|$grab/screen|d3d11,dxgi=n|VITRINE_STANDIN_FAULTS=AcquireNextFrame:2:$timeout,AcquireNextFrame:3:$timeout|--frames 4 --out {scratch}/still.png"
  # -2 that passes, as when the secure desktop goes away.
  "0|retried: 2 x -2 VITRINE_CAPTURE_NO_DUPLICATION|$grab/screen|d3d11,dxgi=n|VITRINE_STANDIN_FAULTS=DuplicateOutput:1:$denied,DuplicateOutput:2:$denied,DuplicateOutput:3:$denied|--out {scratch}/passes.png"
  "1|answers E_NOTIMPL (0x80004001)|$grab|d3d11,dxgi=b||--out {scratch}/none.png"
  "1|DuplicateOutput (vtable slot 22) answered 0x00000000, not Wine's E_NOTIMPL: refusing|$scratch/refusing|d3d11,dxgi=n||--out {scratch}/none.png"
  # A frame that is not the monitor's size is no picture of it.
  "1|the frame is 800 x 600 but the monitor's rectangle is 1000 x 700|$grab/screen|d3d11,dxgi=n|VITRINE_STANDIN_FRAME=800x600|--out {scratch}/kept.png"
  # A screen that cannot be read (no X server) is a failed frame, never a picture.
  "1|returned -20 VITRINE_CAPTURE_WAIT_FAILED|$grab/screen|d3d11,dxgi=n|DISPLAY=$dead_display|--out {scratch}/kept.png"
  "1|cannot load .*alone.version2.Vitrine.dll: not found|$scratch/alone|d3d11,dxgi=n||--out {scratch}/none.png"
  "1|cannot load .*kept.png: error 193, .*kept.png|$grab/screen|d3d11,dxgi=n||--dll {scratch}/kept.png"
  "1|cannot load .*missing.Vitrine.dll|$grab/screen|d3d11,dxgi=n||--dll {scratch}/missing/Vitrine.dll"
  "1|is not a Vitrine library|$grab/screen|d3d11,dxgi=n||--dll C:\\windows\\system32\\kernel32.dll"
  "1|is not a Vitrine library|$grab/screen|d3d11,dxgi=n||--dll {grab}/standin/d3d11.dll"
  "1|captures output 0 only|$grab/screen|d3d11,dxgi=n||--dll {version1} --output 1"
  "1|cannot create .*missing.grab.png.*vitrine-grab.tmp: error 3, |$grab/screen|d3d11,dxgi=n||--out {scratch}/missing/grab.png"
  "1|cannot replace .*folder.png with .*: error 5, it is a folder; the existing|$grab/screen|d3d11,dxgi=n||--out {scratch}/folder.png"
  "2|--frames: 0 is less than 1|$grab/screen|d3d11,dxgi=n||--frames 0"
  "2|--frames: 2x is not a whole number|$grab/screen|d3d11,dxgi=n||--frames 2x"
  "2|--frames: 1000001 is more than 1000000|$grab/screen|d3d11,dxgi=n||--frames 1000001"
  "2|--output: -1 is negative|$grab/screen|d3d11,dxgi=n||--output -1"
  "2|--output: abc is not a whole number|$grab/screen|d3d11,dxgi=n||--output abc"
  "2|--out needs a value (a file)|$grab/screen|d3d11,dxgi=n||--out"
  "2|--out is given twice|$grab/screen|d3d11,dxgi=n||--out a.png --out b.png"
  "2|unknown option --bogus|$grab/screen|d3d11,dxgi=n||--bogus"
  "2|unexpected argument 'stray'|$grab/screen|d3d11,dxgi=n||stray"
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
  grabbing "$folder" WINEDLLOVERRIDES="$overrides" "${variables[@]}" -- "${args[@]}"
  status=$?
  [ -z "$other_display" ] || {
    session_ended
    hold_session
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
# Mounting takes root: a user runs it through sudo, which must not wait for a password; the
# cleanup unmounts it.
[ "$(id -u)" -eq 0 ] || as_root=(sudo -n)
mkdir full
if "${as_root[@]}" mount -t tmpfs -o "size=64k,uid=$(id -u),gid=$(id -g)" tmpfs full 2>/dev/null; then
  mounted=$scratch/full
  echo "an older picture" >full/grab.png
  # Leave less room than the picture needs.
  head -c 60000 /dev/zero >full/filler 2>/dev/null
  grabbing "$grab/screen" -- --out "$scratch/full/grab.png"
  status=$?
  check "full disk: exit 1" test $status -eq 1
  verdict "full disk: the message names the file and the cause" \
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
  WINEDLLOVERRIDES=d3d11,dxgi=n VITRINE_STANDIN_SCREEN=1 "$wine_run" "$grab/screen/vitrine-grab.exe" \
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
verdict "tool, SIGINT: says that nothing was written" \
  said "stopped by Ctrl-C: nothing written; the existing .*stopped.png is unchanged"
session_ended
stopping TERM 143
check "tool, SIGTERM: the prefix's Wine session ends" timeout 20 wineserver -w

checks_done
