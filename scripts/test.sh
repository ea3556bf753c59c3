#!/usr/bin/env bash
# Sets up a fresh machine if needed, builds both trees, and runs every test of both under Wine,
# the two trees at once: each has its own Wine prefix and X servers. Arguments go to both ctests
# (`scripts/test.sh -L unit` runs one layer).
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
source "$top/scripts/architectures.sh"
source "$top/scripts/wine-environment.sh"
source "$top/scripts/disk.sh"
disk_needed "$disk_tests" "scripts/test.sh (both trees, their tests' trees and Wine prefixes)" \
  "$top/build" "$top/build" || exit 1
"$top/scripts/build.sh"

# test_tree ARCH CTEST-ARGUMENTS...: ctest in build/ARCH.
test_tree() {
  cd "$top/build/$1" && ctest --output-on-failure -j "$jobs" "${@:2}"
}
each_architecture "all tests" test_tree "$@"
