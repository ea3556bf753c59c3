#!/usr/bin/env bash
# Packs the Node.js package with the Vitrine.dll builds of the given trees (npm pack) into
# OUT-FOLDER and prints the tarball's path. VERSION must be package.json's: the package and the
# DLLs it carries are one release.
#
#   bindings/node/pack.sh OUT-FOLDER VERSION ia32=TREE [x64=TREE]
#
# TREE holds version2/Vitrine.dll, version1/Vitrine.dll and diagnosis/VitrineDiagnosis.dll of
# that architecture. npm pack gives
# every entry one fixed date and normalised modes, so the same files give the same bytes.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
out=$(realpath -m -- "$1")
version=$2
shift 2
declared=$(node -p 'require(process.argv[1]).version' "$here/package.json")
if [ "$declared" != "$version" ]; then
  echo "pack.sh: bindings/node/package.json has version $declared, the release $version" >&2
  exit 1
fi
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
for file in package.json README.md index.js index.mjs index.d.ts lib/header.js lib/load.js \
  lib/diagnosis.js lib/picture.js lib/desktop.js lib/clock.js; do
  install -D -m 644 "$here/$file" "$stage/$file"
done
install -m 644 "$here/../../LICENSE" "$stage/LICENSE"
for pair in "$@"; do
  arch=${pair%%=*} tree=${pair#*=}
  case $arch in
    ia32 | x64) ;;
    *)
      echo "pack.sh: $arch is not ia32 or x64" >&2
      exit 2
      ;;
  esac
  for build in 2 1; do
    install -D -m 644 "$tree/version$build/Vitrine.dll" "$stage/dll/$arch/version$build/Vitrine.dll"
  done
  install -m 644 "$tree/diagnosis/VitrineDiagnosis.dll" "$stage/dll/$arch/VitrineDiagnosis.dll"
done
mkdir -p "$out"
name=$(cd "$stage" && npm pack --pack-destination "$out" --loglevel=error)
echo "$out/$name"
