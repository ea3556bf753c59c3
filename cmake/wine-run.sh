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
exec wine "$@"
