#!/usr/bin/env bash
# Sets up a fresh machine if needed, builds both trees, and runs every test of both under Wine,
# the two trees at once: each has its own Wine prefix and X servers. Arguments go to both ctests.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$top/scripts/build.sh"

# test_tree NAME FOLDER: ctest's lines prefixed with the tree's name.
test_tree() {
  (
    set -o pipefail
    cd "$2"
    ctest --output-on-failure -j "$(nproc)" "${@:3}" 2>&1 | sed -u "s/^/[$1] /"
  )
}
test_tree x86 "$top/build" "$@" & x86=$!
test_tree x64 "$top/build/x64" "$@" & x64=$!
status=0
wait $x86 && echo "[x86] all tests passed" || { echo "[x86] tests FAILED" >&2; status=1; }
wait $x64 && echo "[x64] all tests passed" || { echo "[x64] tests FAILED" >&2; status=1; }
exit $status
