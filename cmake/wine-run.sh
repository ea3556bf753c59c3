#!/usr/bin/env bash
# The toolchain's emulator: runs a Windows program under Wine quietly and without waiting for
# Wine's add-on installers. WINEDLLOVERRIDES from the caller is extended, not lost.
# Without WINEPREFIX, the prefix is the one of the build tree the command runs in: the first
# folder above the current one that holds a CMakeCache.txt, its wineprefix/.
set -euo pipefail
if [ -z "${WINEPREFIX:-}" ]; then
  tree=$PWD
  while [ "$tree" != / ] && [ ! -e "$tree/CMakeCache.txt" ]; do tree=$(dirname "$tree"); done
  [ -e "$tree/CMakeCache.txt" ] || { echo "wine-run.sh: not inside a build tree; set WINEPREFIX" >&2; exit 2; }
  export WINEPREFIX=$tree/wineprefix
fi
export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES="mscoree,mshtml=${WINEDLLOVERRIDES:+;$WINEDLLOVERRIDES}"
# A 64-bit program runs under the 64-bit loader itself: `wine` would have a 32-bit start.exe
# start it in another process, which a signal sent to this one would not reach.
loader=wine
if [ -f "$1" ] && [ -x /usr/lib/wine/wine64 ]; then
  header=$(od -An -tu4 -j60 -N4 -- "$1" | tr -d ' ')
  machine=$(od -An -tx2 -j$((header + 4)) -N2 -- "$1" 2>/dev/null | tr -d ' ')
  [ "$machine" != 8664 ] || loader=/usr/lib/wine/wine64
fi
exec "$loader" "$@"
