#!/usr/bin/env bash
# Packs the .NET package (dotnet pack, by the SDK under Wine) with the version 2 Vitrine.dll and
# the VitrineDiagnosis.dll of the given trees under runtimes/win-x86/native/ and
# runtimes/win-x64/native/ into OUT-FOLDER,
# and prints the package's path. VERSION must be the project's: the package and the DLLs it
# carries are one release.
#
#   bindings/dotnet/pack.sh OUT-FOLDER VERSION WINE-RUNNER STATE-DIR x86=TREE [x64=TREE]
#
# STATE-DIR is scripts/wine/dotnet.sh's (the SDK's home and NuGet's packages). The project is
# built from a copy, deterministically and with its own folder mapped away; NuGet then writes
# its entries with the time of packing and names one of them by a random GUID, so the package
# is written again with one fixed date and names derived from its contents: the same files give
# the same bytes.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
top=$(cd "$here/../.." && pwd)
out=$(realpath -m -- "$1")
version=$2 runner=$3 state=$4
shift 4
declared=$(sed -n 's|.*<Version>\(.*\)</Version>.*|\1|p' "$here/Vitrine.Capture/Vitrine.Capture.csproj")
if [ "$declared" != "$version" ]; then
  echo "pack.sh: Vitrine.Capture.csproj has version $declared, the release $version" >&2
  exit 1
fi
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
mkdir -p "$stage/bindings/dotnet" "$stage/packed"
cp -r "$here/Vitrine.Capture" "$here/README.md" "$stage/bindings/dotnet/"
cp "$top/LICENSE" "$stage/"
# No feed: the project restores from the SDK's offline packages.
cp "$top/tests/dotnet/NuGet.Config" "$stage/"
rm -rf "$stage/bindings/dotnet/Vitrine.Capture/bin" "$stage/bindings/dotnet/Vitrine.Capture/obj"
windows() { echo "Z:${1//\//\\}"; }
natives=()
for pair in "$@"; do
  arch=${pair%%=*} tree=${pair#*=}
  case $arch in
    x86) property=VitrineNativeX86 ;;
    x64) property=VitrineNativeX64 ;;
    *)
      echo "pack.sh: $arch is not x86 or x64" >&2
      exit 2
      ;;
  esac
  install -D -m 644 "$tree/version2/Vitrine.dll" "$stage/native/$arch/Vitrine.dll"
  install -m 644 "$tree/diagnosis/VitrineDiagnosis.dll" "$stage/native/$arch/VitrineDiagnosis.dll"
  natives+=("-p:$property=$(windows "$stage/native/$arch")")
done
(cd "$stage/bindings/dotnet/Vitrine.Capture" &&
  bash "$top/scripts/wine/dotnet.sh" "$runner" "$top/build/dotnet" "$state" sdk pack -c Release \
    -nodeReuse:false -p:UseSharedCompilation=false "${natives[@]}" \
    -o "$(windows "$stage/packed")" >"$stage/pack.log" 2>&1) || {
  cat "$stage/pack.log" >&2
  exit 1
}
name=Vitrine.Capture.$version.nupkg
mkdir -p "$out"
python3 - "$stage/packed/$name" "$out/$name" <<'PY'
import hashlib, os, re, sys, zipfile
source, target = sys.argv[1], sys.argv[2]
with zipfile.ZipFile(source) as packed:
    entries = {info.filename: packed.read(info) for info in packed.infolist()}
# The core properties' random name, and the relationships' random ids, from the contents.
digest = hashlib.sha256(b"".join(entries[name] for name in sorted(entries) if not name.endswith(".psmdcp")
                                 and name != "_rels/.rels")).hexdigest()
renamed = {}
for name in list(entries):
    if name.endswith(".psmdcp"):
        renamed[name] = re.sub(r"[^/]+\.psmdcp$", digest[:32] + ".psmdcp", name)
        entries[renamed[name]] = entries.pop(name)
rels = entries["_rels/.rels"].decode("utf-8")
for old, new in renamed.items():
    rels = rels.replace("/" + old, "/" + new)
ids = iter(range(1, 1000))
rels = re.sub(r'Id="[^"]*"', lambda _: f'Id="R{next(ids)}"', rels)
entries["_rels/.rels"] = rels.encode("utf-8")
with zipfile.ZipFile(target + ".tmp", "w") as archive:
    for name in sorted(entries):
        entry = zipfile.ZipInfo(name, date_time=(1980, 1, 1, 0, 0, 0))
        entry.compress_type = zipfile.ZIP_DEFLATED
        archive.writestr(entry, entries[name])
os.replace(target + ".tmp", target)
PY
echo "$out/$name"
