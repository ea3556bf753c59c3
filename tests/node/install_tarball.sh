#!/usr/bin/env bash
# The Node.js package as a user gets it, made once per tree for every node test: packed twice
# (bindings/node/pack.sh, with this tree's DLLs) into byte-identical tarballs holding exactly the
# package's files, then installed by npm into PROJECT, an empty project made anew (offline, from
# the cache scripts/setup-node.sh filled, for Windows on this architecture), as
# `npm install ./vitrine-x.y.z.tgz` does. The tests run against PROJECT/node_modules/vitrine.
#
#   install_tarball.sh SOURCE-DIR TREE VERSION ARCH PROJECT
# npm_config_cache names that cache, npm's own setting.
set -uo pipefail
source_dir=$1 tree=$2 version=$3 arch=$4 project=$5
: "${npm_config_cache:?install_tarball.sh: npm_config_cache must name the cache setup-node.sh filled}"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

source "$(dirname "${BASH_SOURCE[0]}")/../checks.sh"

for copy in one two; do
  "$source_dir/bindings/node/pack.sh" "$scratch/$copy" "$version" "$arch=$tree" >/dev/null || {
    echo "FAIL pack.sh"
    exit 1
  }
done
tarball=$scratch/one/vitrine-$version.tgz
check "two packs give the same bytes" cmp "$tarball" "$scratch/two/vitrine-$version.tgz"
expected="package/LICENSE
package/README.md
package/dll/$arch/VitrineDiagnosis.dll
package/dll/$arch/version1/Vitrine.dll
package/dll/$arch/version2/Vitrine.dll
package/index.d.ts
package/index.js
package/index.mjs
package/lib/clock.js
package/lib/desktop.js
package/lib/diagnosis.js
package/lib/header.js
package/lib/load.js
package/lib/picture.js
package/package.json"
check "the tarball holds exactly the package's files" \
  test "$(tar -tzf "$tarball" | LC_ALL=C sort)" = "$expected"
check "the DLLs are this tree's" cmp <(tar -xOzf "$tarball" "package/dll/$arch/version2/Vitrine.dll") \
  "$tree/version2/Vitrine.dll"

rm -rf "$project"
mkdir -p "$project"
echo '{ "name": "empty", "version": "1.0.0", "private": true }' >"$project/package.json"
cp "$tarball" "$project/"
# As on Windows, koffi's Windows build of this architecture: --os and --cpu choose it, but npm
# before 9.6 (Debian 12 has 9.2) ignores them and takes the Linux one, so it is named as well.
koffi_version=$(node -e 'console.log(require(process.argv[1]).packages["node_modules/koffi"].version)' \
  "$source_dir/bindings/node/package-lock.json")
check "npm installs the tarball into an empty project" bash -c "cd '$project' &&
  npm install --offline --force --os=win32 --cpu=$arch --ignore-scripts --no-audit --no-fund \
    --loglevel=error './vitrine-$version.tgz' \
    '@koromix/koffi-win32-$arch@$koffi_version'"
check "the installed package is the tarball's" \
  cmp "$project/node_modules/vitrine/index.js" "$source_dir/bindings/node/index.js"

checks_done
