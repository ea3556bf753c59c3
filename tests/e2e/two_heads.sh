# shellcheck shell=bash
# shellcheck disable=SC2154 # top, grab and wine_run are the sourcing script's
# Sourced by the e2e scripts that run vitrine-grab on a private two-head X server with the stand-in
# in their Wine prefix. It makes a scratch folder the current one, removed on exit with the X
# server, the test's windows (pids) and the prefix's session; puts the stand-in into the prefix's
# system folder (the tool takes d3d11.dll from System32 only); sources tests/checks.sh; starts
# the X server, output 0 1000 x 700 and output 1 640 x 480, both at (0, 0) on X, with only a
# picture window on the black root, so that any shift, turn or mirror of a frame shows; holds
# the prefix's session on it, so that no run starts while the last one's session is ending;
# and leaves reference.ppm, xwd's screenshot once the window is drawn, and screenshot NAME.
# Needs top, grab (the build's grab folder) and wine_run; WINEPREFIX is the test's own.
source "$top/scripts/wine/xvfb.sh"
source "$top/scripts/wine/wine-session.sh"
scratch=$(mktemp -d)
pids=()
cleanup() {
  # Wine's desktop process holds the display until the prefix's session ends.
  [ ! -d "$WINEPREFIX" ] || wine_session_end
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
  xvfb_stop
  wait 2>/dev/null
  rm -rf "$scratch"
}
trap cleanup EXIT
cd "$scratch" || exit 1
mkdir -p "$(dirname "$WINEPREFIX")"
"$top/scripts/wine/install-standin.sh" "$wine_run" "$grab/standin/d3d11.dll" || {
  echo "FAIL installing the stand-in"
  exit 1
}
source "$top/tests/checks.sh"

x_heads_start 1000x700+0+0 640x480+0+0 -br -nolisten tcp || {
  echo "FAIL the two-monitor X server did not start"
  exit 1
}
"$wine_run" --hold-session || {
  echo "FAIL holding the prefix's Wine session"
  exit 1
}
convert -size 256x192 xc: -channel R -fx 'i/w' -channel G -fx 'j/h' -channel B -fx '(i+j)%32/31' \
  +channel -fill white -draw 'circle 128,96 160,96' -depth 8 picture.png
display -geometry +37+23 -title vitrine-heads picture.png 2>display.log &
pids+=($!)
screenshot() { xwd -root -silent -out "$1.xwd" && convert "xwd:$1.xwd" -alpha off "ppm:$1.ppm"; }
# The window is up and two screenshots in a row agree, within two minutes on a slow machine.
settled() {
  xwininfo -root -tree | grep -q vitrine-heads && screenshot a && sleep 0.2 && screenshot b &&
    cmp -s a.ppm b.ppm
}
end=$((SECONDS + 120))
until settled; do
  ((SECONDS < end)) && {
    sleep 0.1
    continue
  }
  echo "FAIL the test's window not drawn and still within 120 s; the windows on $DISPLAY:"
  xwininfo -root -tree | sed 's/^/    /'
  kill -0 "${pids[0]}" 2>/dev/null || echo "    display has ended; it said:"
  sed 's/^/    | /' display.log
  exit 1
done
screenshot reference
