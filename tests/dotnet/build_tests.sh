#!/usr/bin/env bash
# Builds the test program (tests/dotnet/Tests, with the package's project) in the tree: the
# sources copied to WORK (bin/ and obj/ must not land in the source tree), restored from the
# SDK's offline packages only, built by the SDK under Wine.
#   build_tests.sh SOURCE-DIR WORK DOTNET.SH-ARGUMENTS...    (dotnet.sh's first three)
set -euo pipefail
source_dir=$1 work=$2
shift 2
rm -rf "$work"
mkdir -p "$work/bindings" "$work/tests/dotnet"
cp -r "$source_dir/bindings/dotnet" "$work/bindings/"
cp -r "$source_dir/tests/dotnet/Tests" "$work/tests/dotnet/"
cp "$source_dir/LICENSE" "$work/"
cp "$source_dir/tests/dotnet/NuGet.Config" "$work/"
cd "$work/tests/dotnet/Tests"
exec bash "$source_dir/scripts/wine/dotnet.sh" "$@" sdk build -c Release -nodeReuse:false \
  -p:UseSharedCompilation=false
