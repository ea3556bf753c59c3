#!/usr/bin/env bash
# Installs what is missing, then configures and builds both trees side by side: the 32-bit one
# into build/x86/, the 64-bit one into build/x64/. A failing tree fails the script, after both
# ended.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
source "$top/scripts/architectures.sh"
source "$top/scripts/wine-environment.sh"
"$top/scripts/setup.sh"

# build_tree ARCH: configures and builds build/ARCH.
build_tree() {
  cmake -S "$top" -B "$top/build/$1" -DCMAKE_TOOLCHAIN_FILE="$(toolchain_file "$1")" >/dev/null &&
    cmake --build "$top/build/$1" -j "$jobs"
}
each_architecture build build_tree
