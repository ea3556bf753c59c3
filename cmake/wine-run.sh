#!/usr/bin/env bash
# Runs a Windows program under Wine in the build tree's private prefix, quietly and without
# waiting for Wine's add-on installers. WINEDLLOVERRIDES from the caller is extended, not lost.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
export WINEPREFIX=${WINEPREFIX:-${VITRINE_WINEPREFIX:-$here/../build/wineprefix}}
export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES="mscoree,mshtml=${WINEDLLOVERRIDES:+;$WINEDLLOVERRIDES}"
exec wine "$@"
