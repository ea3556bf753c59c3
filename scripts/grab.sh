#!/usr/bin/env bash
# The main job: builds both libraries and reports what was built.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$top/scripts/build.sh" >/dev/null
for version in 2 1; do
  ls -l "$top/build/version$version/Vitrine.dll"
done
