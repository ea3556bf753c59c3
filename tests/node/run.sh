#!/usr/bin/env bash
# Runs a Node.js program with Windows node.exe under Wine and prints what it wrote: under Wine,
# Node's standard output cannot be a pipe, so it goes to a file first.
#   run.sh WINE-RUNNER NODE.EXE ARGUMENTS...
# WINEPREFIX names the prefix; NODE_PATH, if set, is a Linux folder given to Node as Z:\...
set -uo pipefail
runner=$1
shift
log=$(mktemp)
trap 'rm -f "$log"' EXIT
[ -z "${NODE_PATH:-}" ] || export NODE_PATH="Z:${NODE_PATH//\//\\}"
"$runner" "$@" >"$log" 2>&1 </dev/null
status=$?
cat "$log"
exit $status
