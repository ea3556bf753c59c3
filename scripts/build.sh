#!/usr/bin/env bash
# Installs what is missing, then configures and builds both trees side by side: the 32-bit one
# into build/, the 64-bit one into build/x64/. A failing tree fails the script, after both ended.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$top/scripts/setup.sh"

# build_tree NAME FOLDER TOOLCHAIN: its output lines prefixed with its name.
build_tree() {
  (
    set -o pipefail
    { cmake -S "$top" -B "$2" -DCMAKE_TOOLCHAIN_FILE="$top/cmake/$3" -DCMAKE_BUILD_TYPE=Release \
        >/dev/null && cmake --build "$2" -j "$(nproc)"; } 2>&1 | sed -u "s/^/[$1] /"
  )
}
build_tree x86 "$top/build" mingw-i686.cmake & x86=$!
build_tree x64 "$top/build/x64" mingw-x86_64.cmake & x64=$!
status=0
wait $x86 || { echo "the 32-bit build failed" >&2; status=1; }
wait $x64 || { echo "the 64-bit build failed" >&2; status=1; }
exit $status
