#!/usr/bin/env bash
# End to end: scripts/grab.sh as a user runs it, with a prefix and a private display of its own,
# one run at a time: its picture of that display's whole screen with each of its windows drawn,
# its argument check before any X server starts, a DISPLAY that names no server, a second run
# while one holds the prefix, and SIGINT and SIGTERM passed on to the tool.
#
# Arguments: the build's grab folder, scripts/wine/wine-run.sh, the build's grab-wine folder,
# which grab.sh runs. WINEPREFIX is this test's own, for a session of the tests' prefix on the
# test's two-head display that grab.sh must not take for its own.
set -uo pipefail
export WINEDEBUG=fixme-all,err-vulkan
grab=$1 wine_run=$2 grab_wine=$3
source "$(dirname "${BASH_SOURCE[0]}")/helpers.sh"
hold_dead_display || exit 1
own_prefix
install_standin || exit 1
start_two_heads || exit 1
not() { ! "$@"; }
gone() { [ -n "$1" ] && ! kill -0 "$1" 2>/dev/null; } # a process, by its id

# A tree of its own, so that its prefix is this test's; the tool folder is this build's.
mkdir -p tree/grab && ln -s "$grab_wine" tree/grab-wine
export VITRINE_GRAB_TREE=$scratch/tree
script() { "$top/scripts/grab.sh" "$@"; }
# A Wine session of the tests' prefix stays up on this test's display meanwhile: grab.sh must not
# take its monitors (1000x700) for those of the display it captures (1280x1024).
WINEDLLOVERRIDES=d3d11,dxgi=n VITRINE_STANDIN_SCREEN=1 "$wine_run" "$grab/screen/vitrine-grab.exe" \
  --frames 1000000 --out "$scratch/session.png" >session.txt 2>&1 &
background+=($!)
wait_for 120 "a session on the test's display" grep -q '^output 0' session.txt ||
  sed 's/^/    | /' session.txt

(unset DISPLAY && script --out script.png) >out.txt 2>&1
status=$?
check "grab.sh: exit 0, expected 0" test $status -eq 0
verdict "grab.sh: names the picture" said "^the picture is $scratch/script.png"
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
verdict "grab.sh, a bad argument: named with its reason" said "output: -1 is negative"
check "grab.sh, a bad argument: checked before an X server starts" not grep -q capturing out.txt

DISPLAY=$dead_display script --out script.png >out.txt 2>&1
status=$?
check "grab.sh, DISPLAY naming no server: exit 1" test $status -eq 1
verdict "grab.sh, DISPLAY naming no server: says so" said "names no X server"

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
  verdict "grab.sh, a second run at once: says why" said "another run (pid $pid on DISPLAY $display) holds the Wine prefix"
  kill -"$1" "$pid"
  local started=$SECONDS
  wait "$pid"
  local status=$?
  cp first.txt out.txt
  check "grab.sh, SIG$1: exit $status, expected $2" test $status -eq "$2"
  check "grab.sh, SIG$1: ends within 15 s" test $((SECONDS - started)) -le 15
  verdict "grab.sh, SIG$1: the tool says that nothing was written" said "nothing written"
  check "grab.sh, SIG$1: the older picture is unchanged" grep -qx "an older picture" stopped.png
  check "grab.sh, SIG$1: its X server is gone" gone "$server"
  check "grab.sh, SIG$1: its prefix's Wine processes are gone" \
    env WINEPREFIX="$scratch/tree/grab/wineprefix" timeout 20 wineserver -w
}
scripted INT 130
scripted TERM 143
set +m

checks_done
