#!/usr/bin/env bash
# The Node.js package as a user gets it: packed twice (bindings/node/pack.sh, with this tree's
# DLLs) into byte-identical tarballs holding exactly the package's files, installed by npm into
# an empty project (offline, from the cache scripts/setup-node.sh filled, for Windows on this
# architecture), and docs/node.md's example run there by Windows node.exe under Wine, on the
# stand-in's frames: it must print frame 1's first pattern pixel.
#
#   tarball_test.sh SOURCE-DIR TREE VERSION ARCH WINE-RUNNER NODE.EXE STANDIN-DLL
set -uo pipefail
source_dir=$1 tree=$2 version=$3 arch=$4 runner=$5 node_exe=$6 standin=$7
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

source "$(dirname "${BASH_SOURCE[0]}")/../checks.sh"

for copy in one two; do
  "$source_dir/bindings/node/pack.sh" "$scratch/$copy" "$version" "$arch=$tree" >/dev/null ||
    { echo "FAIL pack.sh"; exit 1; }
done
tarball=$scratch/one/vitrine-$version.tgz
check "two packs give the same bytes" cmp "$tarball" "$scratch/two/vitrine-$version.tgz"
expected="package/LICENSE
package/README.md
package/dll/$arch/version1/Vitrine.dll
package/dll/$arch/version2/Vitrine.dll
package/index.d.ts
package/index.js
package/index.mjs
package/lib/header.js
package/lib/load.js
package/package.json"
check "the tarball holds exactly the package's files" \
  test "$(tar -tzf "$tarball" | LC_ALL=C sort)" = "$expected"
check "the DLLs are this tree's" cmp <(tar -xOzf "$tarball" package/dll/$arch/version2/Vitrine.dll) \
  "$tree/version2/Vitrine.dll"

# The package's page shows the example that runs here, verbatim.
example=$source_dir/bindings/node/example.js
check "docs/node.md shows bindings/node/example.js" python3 - "$source_dir/docs/node.md" "$example" <<'PY'
import sys
readme, example = (open(name).read() for name in sys.argv[1:])
sys.exit(0 if "```js\n" + example + "```\n" in readme else 1)
PY

project=$scratch/project
mkdir -p "$project"
echo '{ "name": "empty", "version": "1.0.0", "private": true }' >"$project/package.json"
cp "$example" "$project/example.js"
check "npm installs the tarball into an empty project" bash -c "cd '$project' &&
  npm install --offline --force --os=win32 --cpu=$arch --ignore-scripts --no-audit --no-fund \
    --loglevel=error --cache '$source_dir/build/node/npm-cache' '$tarball'"

# The stand-in comes first through a preload; the example itself is docs/node.md's.
output=$(cd "$project" && VITRINE_STANDIN="Z:$standin" NODE_PATH=$source_dir/build/node/node_modules \
  WINEDLLOVERRIDES=d3d11=n bash "$source_dir/tests/node/run.sh" "$runner" "$node_exe" \
  --require "Z:$source_dir/tests/node/preload.js" example.js)
status=$?
echo "$output" | sed 's/^/    /'
check "the example ends with status 0" test $status -eq 0
check "the example prints output 0 and frame 1's first pixel" python3 -c '
import re, sys
sys.exit(not re.fullmatch(r"output 0 \{[^}]*\}\n\d+ x \d+, pixel 0 is 0x1000000", sys.argv[1]))' "$output"

checks_done
