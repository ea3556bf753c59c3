#!/usr/bin/env bash
# The Node.js package as a user gets it: packed twice (bindings/node/pack.sh, with this tree's
# DLLs) into byte-identical tarballs holding exactly the package's files, installed by npm into
# an empty project (offline, from the cache scripts/setup-node.sh filled, for Windows on this
# architecture), and every example of the package's README and docs/node.md run there as
# printed by Windows node.exe under Wine, on the stand-in of the prefix's system folder, with a
# planted d3d11.dll beside node.exe and in the current folder that must not be loaded.
#
#   tarball_test.sh SOURCE-DIR TREE VERSION ARCH WINE-RUNNER NODE.EXE PLANTED-D3D11-DLL
# npm_config_cache names that cache, npm's own setting.
set -uo pipefail
source_dir=$1 tree=$2 version=$3 arch=$4 runner=$5 node_exe=$6 planted=$7
: "${npm_config_cache:?tarball_test.sh: npm_config_cache must name the cache setup-node.sh filled}"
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

project=$scratch/project
mkdir -p "$project"
echo '{ "name": "empty", "version": "1.0.0", "private": true }' >"$project/package.json"
# As on Windows, koffi's Windows build of this architecture: --os and --cpu choose it, but npm
# before 9.6 (Debian 12 has 9.2) ignores them and takes the Linux one, so it is named as well.
koffi_version=$(node -e 'console.log(require(process.argv[1]).packages["node_modules/koffi"].version)' \
  "$source_dir/bindings/node/package-lock.json")
check "npm installs the tarball into an empty project" bash -c "cd '$project' &&
  npm install --offline --force --os=win32 --cpu=$arch --ignore-scripts --no-audit --no-fund \
    --loglevel=error '$tarball' \
    '@koromix/koffi-win32-$arch@$koffi_version'"

# Every js block of the package's README and of docs/node.md, as printed, into the project: an
# ES module (.mjs) when it imports, else CommonJS (.js).
python3 - "$project" "$source_dir/bindings/node/README.md" "$source_dir/docs/node.md" <<'PY' >"$scratch/examples"
import os, re, sys
project = sys.argv[1]
for page in sys.argv[2:]:
    blocks = re.findall(r"^```js\n(.*?)^```$", open(page).read(), re.S | re.M)
    for number, block in enumerate(blocks, 1):
        module = re.search(r"^import ", block, re.M)
        name = f"{os.path.basename(page).split('.')[0].lower()}-{number}.{'mjs' if module else 'js'}"
        open(os.path.join(project, name), "w").write(block)
        print(name)
PY
check "the pages hold four examples" test "$(wc -l <"$scratch/examples")" -eq 4

# A d3d11.dll that marks itself when loaded, planted beside node.exe (a copy of it) and in the
# current folder; the examples run with the stand-in in the prefix's system folder (d3d11=n),
# on its made-up 640 x 480 monitor, without the package knowing of it.
mkdir -p "$scratch/node"
# node.exe is 80 MiB: linked where the file system allows it, copied elsewhere.
ln "$node_exe" "$scratch/node/node.exe" 2>/dev/null || cp "$node_exe" "$scratch/node/"
cp "$planted" "$scratch/node/"
cp "$planted" "$project/"
node_copy=$scratch/node/node.exe
run_node() { # ARGUMENTS...: node.exe under Wine in the project folder, with the stand-in
  (cd "$project" && WINEDLLOVERRIDES=d3d11=n VITRINE_STANDIN_HOST=1 \
    timeout 60 bash "$source_dir/tests/node/run.sh" "$runner" "$node_copy" "$@")
}
while read -r example; do
  started=$SECONDS
  output=$(run_node "$example")
  status=$? took=$((SECONDS - started))
  # shellcheck disable=SC2001 # a prefix on every line of the output, not one replacement
  echo "$output" | sed "s/^/    $example: /"
  check "$example ends by itself with status 0 ($status) within 30 s ($took s)" \
    test $status -eq 0 -a $took -le 30
  check "$example captured the stand-in's 640 x 480 frames" grep -q '640 x 480' <<<"$output"
done <"$scratch/examples"
check "the d3d11.dll beside node.exe was not loaded" test ! -e "$scratch/node/d3d11.dll.loaded"
check "the d3d11.dll in the current folder was not loaded" test ! -e "$project/d3d11.dll.loaded"

# The control: a plain LoadLibraryW of the installed Vitrine.dll (koffi.load alone, as the
# package did) takes the planted d3d11.dll beside node.exe.
run_node -e "require('koffi').load(require('node:path').resolve('node_modules/vitrine/dll/$arch/version2/Vitrine.dll'))" \
  >/dev/null
check "control: a plain load takes the d3d11.dll beside node.exe" \
  test -e "$scratch/node/d3d11.dll.loaded"

checks_done
