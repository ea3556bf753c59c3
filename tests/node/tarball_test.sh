#!/usr/bin/env bash
# Every example of the Node.js package's README and docs/node.md run as printed by Windows
# node.exe under Wine, in a copy of the project that install_tarball.sh installed the packed
# tarball into, on the stand-in of the prefix's system folder, with a planted d3d11.dll beside
# node.exe and in the current folder that must not be loaded.
#
#   tarball_test.sh SOURCE-DIR INSTALLED-PROJECT ARCH WINE-RUNNER NODE.EXE PLANTED-D3D11-DLL
set -uo pipefail
source_dir=$1 installed=$2 arch=$3 runner=$4 node_exe=$5 planted=$6
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

source "$(dirname "${BASH_SOURCE[0]}")/../checks.sh"

# The examples write into their project: a copy of it each run, its files hard links where the
# file system allows.
project=$scratch/project
cp -al "$installed" "$project" 2>/dev/null || cp -r "$installed" "$project"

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
