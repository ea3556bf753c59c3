#!/usr/bin/env bash
# The toolchain's emulator: runs a Windows program under Wine quietly and without waiting for
# Wine's add-on installers. WINEDLLOVERRIDES from the caller is extended, not lost.
# Without WINEPREFIX, the prefix is the one of the build tree the command runs in: the first
# folder above the current one that holds a CMakeCache.txt, its wineprefix/.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/wine-session.sh"
source "$(dirname "${BASH_SOURCE[0]}")/pe-machine.sh"
if [ -z "${WINEPREFIX:-}" ]; then
  tree=$PWD
  while [ "$tree" != / ] && [ ! -e "$tree/CMakeCache.txt" ]; do tree=$(dirname "$tree"); done
  [ -e "$tree/CMakeCache.txt" ] || {
    echo "wine-run.sh: not inside a build tree; set WINEPREFIX" >&2
    exit 2
  }
  export WINEPREFIX=$tree/wineprefix
fi
# Quiet, but for the memory manager's errors: a program whose start fails there (an address
# already taken) would otherwise end with status 1 and print nothing at all. Those lines come
# only with such a failure, so output that tests read exactly stays as it was.
export WINEDEBUG=${WINEDEBUG:--all,err+virtual}
# Wine turns Unix paths (the prefix, the program, its arguments) into Windows ones in the
# locale's character set: in a locale that is not installed, or not UTF-8, a path with a letter
# beyond ASCII comes out garbled and the program cannot start. C.UTF-8 is always there.
export LC_ALL=C.UTF-8
export WINEDLLOVERRIDES="mscoree,mshtml=${WINEDLLOVERRIDES:+;$WINEDLLOVERRIDES}"

# A prefix is made once, completely, before any program runs in it: wineboot to its end, then
# the session it started waited out, under a lock of its own beside the prefix. A program that
# starts in a prefix still being made can leave it unable to load 32-bit programs ("could not
# load kernel32.dll"), so no program runs in one before its marker exists. A prefix
# whose making failed is removed, with what Wine said, so that the next run starts anew.
make_prefix() {
  local ready=$WINEPREFIX/.vitrine-prefix-ready log status=0
  [ -e "$ready" ] && return 0
  mkdir -p "$(dirname "$WINEPREFIX")"
  exec 8>>"$WINEPREFIX.making"
  flock 8
  if [ ! -e "$ready" ]; then
    log=$(mktemp)
    { "${wine_fixed_layout[@]}" wine wineboot --init && timeout 120 wineserver -w; } >"$log" 2>&1 8>&- || status=$?
    if [ $status -ne 0 ]; then
      echo "wine-run.sh: making the Wine prefix $WINEPREFIX failed (status $status); Wine said:" >&2
      sed 's/^/    /' "$log" >&2
      rm -rf "$log" "$WINEPREFIX"
      exit 125
    fi
    rm -f "$log"
    touch "$ready"
  fi
  exec 8>&-
}
make_prefix
case "${1:-}" in
  # Only that: making the prefix, for whoever installs into it before a program runs.
  --make-prefix) exit 0 ;;
  # A session held from here to --end-session (wine-session.sh), for the tests' fixtures and
  # the tests whose programs follow each other: no program then starts in a session that is
  # ending.
  --hold-session)
    wine_session_hold
    exit
    ;;
  --end-session)
    wine_session_end
    exit
    ;;
esac
# A 64-bit program runs under the 64-bit loader itself: `wine` would have a 32-bit start.exe
# start it in another process, which a signal sent to this one would not reach.
loader=wine
if [ -f "$1" ] && [ -x /usr/lib/wine/wine64 ]; then
  [ "$(pe_machine "$1")" != 8664 ] || loader=/usr/lib/wine/wine64
fi
# setarch execs the loader in this process, so a signal sent to it still reaches the program.
exec "${wine_fixed_layout[@]}" "$loader" "$@"
