#!/usr/bin/env bash
# The Go package as a user takes it: a new module that requires it by its path, as the
# package's README prints it, and every go block of that README built there as a program for
# Windows on this architecture and run under Wine with Vitrine.dll and VitrineDiagnosis.dll
# beside it, on the stand-in of the prefix's system folder, with a planted d3d11.dll beside the
# program and in the current folder that must not be loaded; then again with every
# DuplicateOutput failing, where each example prints the diagnosis's cause and remedy.
#
#   examples_test.sh SOURCE-DIR TREE GOARCH WINE-RUNNER PLANTED-D3D11-DLL
# GOCACHE, GOPATH and GOPROXY=off come from the caller (the build tree's).
set -uo pipefail
source_dir=$1 tree=$2 goarch=$3 runner=$4 planted=$5
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

source "$(dirname "${BASH_SOURCE[0]}")/../checks.sh"

readme=$source_dir/bindings/go/README.md
project=$scratch/project
mkdir -p "$project"
# The README's own command, the path of this source tree, quoted, in place of its placeholder.
edit=$(sed -n 's/^    \(go mod edit .*\)/\1/p' "$readme")
check "the README says how to require the module by its path" test -n "$edit"
printf -v quoted %q "$source_dir"
require() { # the new module, and the README's command run in it
  (cd "$project" && go mod init example >/dev/null 2>&1 && eval "${edit//\/path\/to\/vitrine/$quoted}")
}
check "a new module requires the package as the README says" require

# Every go block of the README, as printed, as a program of its own.
python3 - "$project" "$readme" <<'PY' >"$scratch/examples"
import os, re, sys
project = sys.argv[1]
blocks = re.findall(r"^```go\n(.*?)^```$", open(sys.argv[2]).read(), re.S | re.M)
for number, block in enumerate(blocks, 1):
    folder = os.path.join(project, f"readme-{number}")
    os.makedirs(folder)
    open(os.path.join(folder, "main.go"), "w").write(block)
    print(f"readme-{number}")
PY
check "the README holds two examples" test "$(wc -l <"$scratch/examples")" -eq 2

# The programs with Vitrine.dll beside them, as the README asks, and a d3d11.dll that marks
# itself when loaded beside them and in the current folder; they run on the stand-in of the
# prefix's system folder (d3d11=n), its made-up 640 x 480 monitor.
bin=$scratch/bin
mkdir -p "$bin"
cp "$tree/version2/Vitrine.dll" "$tree/diagnosis/VitrineDiagnosis.dll" "$planted" "$bin/"
cp "$planted" "$project/"
run() { # PROGRAM [FAULTS]: under Wine in the project folder, with the stand-in
  (cd "$project" && WINEDLLOVERRIDES=d3d11=n VITRINE_STANDIN_HOST=1 VITRINE_STANDIN_FAULTS=${2:-} \
    timeout 60 "$runner" "$bin/$1.exe")
}
while read -r example; do
  check "$example builds for windows/$goarch" bash -c "cd '$project' &&
    GOOS=windows GOARCH=$goarch CGO_ENABLED=0 go build -o '$bin/$example.exe' ./$example"
  started=$SECONDS
  output=$(run "$example" 2>&1)
  status=$? took=$((SECONDS - started))
  shown_as "$example" <<<"$output"
  check "$example ends by itself with status 0 ($status) within 30 s ($took s)" \
    test $status -eq 0 -a $took -le 30
  check "$example captured the stand-in's 640 x 480 frames" grep -q '640 x 480' <<<"$output"
  # The only adapter cannot duplicate: given up at once, with the cause and what to do.
  output=$(run "$example" 'DuplicateOutput:*:0x887A0004' 2>&1)
  status=$?
  shown_as "$example, DuplicateOutput failing" <<<"$output"
  gave_up_unsupported "$example, DuplicateOutput failing" "$status" "$output"
done <"$scratch/examples"
check "the d3d11.dll beside the program was not loaded" test ! -e "$bin/d3d11.dll.loaded"
check "the d3d11.dll in the current folder was not loaded" test ! -e "$project/d3d11.dll.loaded"

# The control: a plain LoadLibrary of the same Vitrine.dll takes the planted d3d11.dll.
mkdir -p "$project/control"
cat >"$project/control/main.go" <<'GO'
package main

import (
	"os"
	"path/filepath"
	"syscall"
)

func main() {
	exe, _ := os.Executable()
	syscall.LoadLibrary(filepath.Join(filepath.Dir(exe), "Vitrine.dll"))
}
GO
(cd "$project" && GOOS=windows GOARCH=$goarch CGO_ENABLED=0 go build -o "$bin/control.exe" ./control)
run control >/dev/null 2>&1
check "control: a plain load takes the d3d11.dll beside the program" test -e "$bin/d3d11.dll.loaded"

checks_done
