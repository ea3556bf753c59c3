# shellcheck shell=bash
# Sourced, not run: the Wine session of WINEPREFIX, that is its wineserver and the system
# processes it starts (services, the desktop). Works under `set -e`, `set -u` and without them.
#
# Debian's wineserver ends a session as soon as its last program has ended. A program that
# starts while a session is ending may meet a wineserver that is closing down, which refuses it
# ("wine client error:0: recvmsg: Connection reset by peer", status 1). So a program starts
# either in a session that is held, or once the last session has ended (wineserver_wait), never
# in between.

# wine_fixed_layout: the prefix of every command that starts a Wine program, which then runs
# without address space randomization. Wine maps its shared user data at a fixed address, which
# randomization may have given to something else first: the program then ends with status 1
# before it prints anything ("err:virtual:virtual_alloc_first_teb wine: failed to map the shared
# user data: c0000018"; how often, docs/testing.md).
wine_fixed_layout=(setarch "$(uname -m)" --addr-no-randomize)

# wineserver_wait
# Waits, at most a minute, for the wineserver of WINEPREFIX to end, which it does once the
# prefix's last program has (unless the session is held). Wine's desktop process holds the
# display until then, and a session that is still running keeps the monitors of the display
# that started it. Returns non-zero if the session did not end.
wineserver_wait() {
  timeout 60 wineserver -w
}

# wine_session_hold
# Ends the prefix's session, if one runs, and starts a new one that stays up with no program
# running, until wine_session_end: programs that come and go at any moment, as concurrent tests
# do, then never meet a session that is ending. Should wine_session_end never come (an
# interrupted run), the session ends itself after half an hour without a program, longer than
# any stretch of a test run without one.
# The session is booted here, its desktop included, on the caller's DISPLAY: its system
# processes take the standard output and error of the program that starts them, and would keep
# a test's pipes open, its runner waiting, for as long as the session lasts. Theirs, and the
# wineserver's own messages (a client it killed, say), go to $WINEPREFIX.wineserver.log.
# Returns non-zero, saying why, on failure.
wine_session_hold() {
  local status
  # Status 2: another wineserver holds the prefix's lock, which one can take right after a
  # session was ended; that one is ended in turn.
  for _ in 1 2 3 4 5; do
    wine_session_end || return 1
    status=0
    wineserver --persistent=1800 >>"$WINEPREFIX.wineserver.log" 2>&1 </dev/null || status=$?
    [[ $status -eq 2 ]] || break
  done
  if [[ $status -ne 0 ]]; then
    echo "the wineserver of $WINEPREFIX did not start (status $status)" >&2
    return 1
  fi
  # Without Wine's Mono and Gecko, whose installers would wait for a click.
  WINEDLLOVERRIDES="mscoree,mshtml=" "${wine_fixed_layout[@]}" wine wineboot \
    >>"$WINEPREFIX.wineserver.log" 2>&1 </dev/null || status=$?
  if [[ $status -ne 0 ]]; then
    echo "the Wine session of $WINEPREFIX did not boot (wineboot: status $status)" >&2
    return 1
  fi
  : >"$WINEPREFIX.session-held"
}

# wine_session_held
# Whether the prefix's session is held.
wine_session_held() {
  [[ -e $WINEPREFIX.session-held ]]
}

# wine_session_end
# Ends the prefix's session, held or not, with every program still in it, and waits until its
# wineserver is gone; then shows what a held session wrote, and drops it. Returns non-zero,
# saying so, if the wineserver is not gone within a minute.
wine_session_end() {
  local log=$WINEPREFIX.wineserver.log status=0
  rm -f "$WINEPREFIX.session-held"
  # -k answers non-zero when no session runs.
  wineserver -k 2>/dev/null || true
  if ! wineserver_wait; then
    echo "the Wine session of $WINEPREFIX did not end within 60 s" >&2
    status=1
  fi
  if [[ -s $log ]]; then
    echo "the held Wine session of $WINEPREFIX wrote:"
    sed 's/^/    /' "$log"
  fi
  rm -f "$log"
  return $status
}
