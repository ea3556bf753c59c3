# shellcheck shell=bash
# Sourced, not run: a private X server for the tests and scripts/grab.sh. Works under `set -e`,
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
  local _
  for _ in $(seq 300); do
    [[ -s $XVFB_DIR/display ]] || ! kill -0 "$XVFB_PID" 2>/dev/null && break
    sleep 0.1
  done
  if [[ ! -s $XVFB_DIR/display ]]; then
    echo "Xvfb did not start:" >&2
    cat "$XVFB_DIR/log" >&2
    return 1
  fi
  DISPLAY=:$(tr -d '[:space:]' <"$XVFB_DIR/display")
  export DISPLAY
  for _ in $(seq 300); do
    xdpyinfo >/dev/null 2>&1 && return 0
    sleep 0.1
  done
  echo "Xvfb on $DISPLAY accepts no connection:" >&2
  cat "$XVFB_DIR/log" >&2
  return 1
}

# xvfb_stop
# Stops the server xvfb_start started and waits for it; does nothing if none was started, so
# that an exit trap may call it in any case. Clients of the display should be gone first.
xvfb_stop() {
  if [[ -n ${XVFB_PID:-} ]]; then
    kill "$XVFB_PID" 2>/dev/null || true
    wait "$XVFB_PID" 2>/dev/null || true
  fi
  [[ -z ${XVFB_DIR:-} ]] || rm -rf "$XVFB_DIR"
  XVFB_PID='' XVFB_DIR=''
}
