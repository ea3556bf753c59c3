# shellcheck shell=bash
# Sourced, not run: a private X server for the tests and scripts/grab.sh, Xvfb or, for two
# monitors, Xorg with its dummy driver. Works under `set -e`,
# `set -u` and without them.

# xvfb_start ARGUMENTS...
# Starts Xvfb with ARGUMENTS (screens, extensions) on the first free display, waits until it
# accepts connections and exports DISPLAY; XVFB_PID names the server. Returns 1, with the
# server's log on stderr, if it does not come up, or accept clients, within 30 seconds each.
xvfb_start() {
  XVFB_DIR=$(mktemp -d)
  # -displayfd: the server picks the display and writes its number once it is listening.
  # -noreset: by default an X server resets each time its last client leaves, and refuses
  # connections while it does ("Can't open display"). Here a client leaves before the next one
  # comes all the time (this function's own probe, each tool run, each xwd).
  Xvfb -displayfd 3 -noreset "$@" 3>"$XVFB_DIR/display" 2>"$XVFB_DIR/log" &
  XVFB_PID=$!
  x_server_await Xvfb
}

# x_heads_start WIDTHxHEIGHT+X+Y WIDTHxHEIGHT+X+Y [ARGUMENTS...]
# Starts a private X server with two monitors of those sizes at those places of the screen, as
# two RandR outputs of Xorg's dummy driver, with ARGUMENTS (-br, -nolisten tcp) for the server;
# waits for it as xvfb_start does, which stops it too. Xvfb's screens joined by Xinerama are no
# such monitors for every Wine: Wine 10 gives the second one the first one's size there.
x_heads_start() {
  local first=$1 second=$2 mode output head size width height
  shift 2
  XVFB_DIR=$(mktemp -d)
  mkdir "$XVFB_DIR/conf.d"
  # A screen that holds both heads; no input devices (none exist, and Xorg would look for
  # them through udev), no console of its own (a user runs it as well as root).
  cat >"$XVFB_DIR/xorg.conf" <<CONFIG
Section "ServerFlags"
  Option "AutoAddDevices" "false"
  Option "AutoEnableDevices" "false"
  Option "DontVTSwitch" "true"
EndSection
Section "Device"
  Identifier "dummy"
  Driver "dummy"
  VideoRam 65536
EndSection
Section "Monitor"
  Identifier "monitor"
  HorizSync 5.0 - 1000.0
  VertRefresh 5.0 - 200.0
EndSection
Section "Screen"
  Identifier "screen"
  Device "dummy"
  Monitor "monitor"
  DefaultDepth 24
  SubSection "Display"
    Depth 24
    Virtual $(x_larger "$first" "$second")
  EndSubSection
EndSection
CONFIG
  /usr/lib/xorg/Xorg -displayfd 3 -noreset -config "$XVFB_DIR/xorg.conf" \
    -configdir "$XVFB_DIR/conf.d" -logfile "$XVFB_DIR/xorg.log" -novtswitch -sharevts "$@" \
    3>"$XVFB_DIR/display" 2>"$XVFB_DIR/log" &
  XVFB_PID=$!
  x_server_await Xorg || return 1
  # Each head a mode of its exact size at 60 Hz (the dummy driver takes any timing), on an
  # output of its own; the second output counts as connected once it shows a mode.
  output=0
  for head in "$first" "$second"; do
    size=${head%%+*} width=${head%%x*} height=${size#*x} mode=vitrine-$size
    xrandr --newmode "$mode" $((width * height * 60 / 1000000 + 1)) "$width" "$width" "$width" \
      "$width" "$height" "$height" "$height" "$height" 2>/dev/null
    if ! xrandr --addmode "DUMMY$output" "$mode" ||
      ! xrandr --output "DUMMY$output" --mode "$mode" --pos "$(x_place "$head")"; then
      echo "xrandr could not show $size on output DUMMY$output of $DISPLAY" >&2
      return 1
    fi
    output=$((output + 1))
  done
  # A last full poll: the server keeps the outputs' connection as it was at the last one, and
  # clients such as Wine read that kept state (a second output would stay disconnected).
  xrandr --output DUMMY0 --primary && xrandr >/dev/null
}

# x_place WIDTHxHEIGHT+X+Y: "XxY", the head's place as xrandr takes it.
x_place() {
  local place=${1#*+}
  echo "${place%+*}x${place#*+}"
}

# x_larger WIDTHxHEIGHT+X+Y WIDTHxHEIGHT+X+Y: "WIDTH HEIGHT" of a screen that holds both.
x_larger() {
  local width=0 height=0 head size x y
  for head in "$@"; do
    size=${head%%+*} x=${head#*+} y=${head##*+}
    x=${x%+*}
    ((x + ${size%x*} <= width)) || width=$((x + ${size%x*}))
    ((y + ${size#*x} <= height)) || height=$((y + ${size#*x}))
  done
  echo "$width $height"
}

# x_server_await NAME
# Waits until the server XVFB_PID started (NAME says which) wrote its display to
# $XVFB_DIR/display and accepts connections, and exports DISPLAY; returns 1, with its log, if it
# does not within 30 seconds each.
x_server_await() {
  local _
  for _ in $(seq 300); do
    [[ -s $XVFB_DIR/display ]] || ! kill -0 "$XVFB_PID" 2>/dev/null && break
    sleep 0.1
  done
  if [[ ! -s $XVFB_DIR/display ]]; then
    echo "$1 did not start:" >&2
    cat "$XVFB_DIR/log" >&2
    return 1
  fi
  DISPLAY=:$(tr -d '[:space:]' <"$XVFB_DIR/display")
  export DISPLAY
  for _ in $(seq 300); do
    xdpyinfo >/dev/null 2>&1 && return 0
    sleep 0.1
  done
  echo "$1 on $DISPLAY accepts no connection:" >&2
  cat "$XVFB_DIR/log" >&2
  return 1
}

# xvfb_stop
# Stops the server xvfb_start or x_heads_start started and waits for it; does nothing if none was started, so
# that an exit trap may call it in any case. Clients of the display should be gone first.
xvfb_stop() {
  if [[ -n ${XVFB_PID:-} ]]; then
    kill "$XVFB_PID" 2>/dev/null || true
    wait "$XVFB_PID" 2>/dev/null || true
  fi
  [[ -z ${XVFB_DIR:-} ]] || rm -rf "$XVFB_DIR"
  XVFB_PID='' XVFB_DIR=''
}
