# shellcheck shell=bash
# Sourced, after tests/e2e/helpers.sh, by the e2e scripts that run vitrine-grab on the private
# two-head X server (start_two_heads) with the stand-in in a Wine prefix of their own. It puts
# the stand-in into the prefix's system folder, starts the X server and holds the prefix's
# session on it, and shows the picture: picture.png, a gradient whose every pixel differs from
# its neighbours, with shapes, in a window titled vitrine-heads at (37, 23), and the X logo,
# so that any shift, turn or mirror of a frame shows. It leaves reference.ppm, xwd's
# screenshot once the windows are drawn. Exits, failing, when any of it does not come about.
own_prefix
install_standin || exit 1
start_two_heads || exit 1
hold_session || exit 1
convert -size 256x192 xc: -channel R -fx 'i/w' -channel G -fx 'j/h' -channel B -fx '(i+j)%32/31' \
  +channel -fill white -draw 'circle 128,96 160,96' -fill '#2040ff' \
  -draw 'polygon 10,180 60,120 110,180' -depth 8 picture.png
display -geometry +37+23 -title vitrine-heads picture.png 2>display.log &
windows+=($!)
xlogo -geometry 150x120+500+400 -fg '#c02020' 2>/dev/null &
windows+=($!)
# The windows are up and two screenshots in a row agree.
settled() {
  xwininfo -root -tree | grep -q vitrine-heads && screenshot a && sleep 0.2 && screenshot b &&
    cmp -s a.ppm b.ppm
}
wait_for 120 "the test's windows drawn on its X server" settled || {
  echo "    the windows on $DISPLAY:"
  xwininfo -root -tree | sed 's/^/    /'
  kill -0 "${windows[0]}" 2>/dev/null || echo "    display has ended; it said:"
  sed 's/^/    | /' display.log
  exit 1
}
screenshot reference
