#!/usr/bin/env bash
# Makes the release package dist/vitrine-<version>-windows.zip (and the Node.js package
# dist/vitrine-<version>.tgz and the NuGet package dist/Vitrine.Capture.<version>.nupkg beside
# it) from clean release builds of both
# architectures, all in one folder vitrine-<version>-windows/, so that "extract here" makes one:
#
#   x86/version2/Vitrine.dll  x86/version1/Vitrine.dll  x86/vitrine-grab.exe   (32-bit hosts)
#   x86/VitrineDiagnosis.dll
#   x64/version2/Vitrine.dll  x64/version1/Vitrine.dll  x64/vitrine-grab.exe   (64-bit hosts)
#   x64/VitrineDiagnosis.dll
#   include/vitrine.h  include/vitrine_diagnosis.h
#   example/host.c  example/host.rc  example/dpi-aware.manifest
#   host-guide.md  diagnosis.md  LICENSE  README.txt (docs/release-README.txt)  SHA256SUMS
#
# Nothing of the stand-in d3d11.dll goes in: on Windows the system's d3d11.dll duplicates.
# The same sources give the same bytes, wherever they are built: the PE files carry no time
# stamp, and the zip lists its files in a fixed order with fixed dates and Unix modes (0644,
# 0755 for the programs), so that unzip on Linux makes them readable.
#
#   scripts/package.sh [OUTPUT-FOLDER]     (default: dist/ of the repository)
#
# The builds go to build/release/x86 and build/release/x64, made afresh every time.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
dist=$(realpath -m -- "${1:-$top/dist}")
work=$top/build/release
source "$top/scripts/architectures.sh"
source "$top/scripts/wine-environment.sh"
"$top/scripts/setup.sh"

# release_build ARCH: a clean tree without the tests.
release_build() {
  rm -rf "${work:?}/$1" &&
    cmake -S "$top" -B "$work/$1" -DCMAKE_TOOLCHAIN_FILE="$(toolchain_file "$1")" \
      -DVITRINE_TESTS=OFF >/dev/null &&
    cmake --build "$work/$1" -j "$jobs" --target vitrine_v2 vitrine_v1 vitrine_grab \
      vitrine_diagnosis >/dev/null
}
echo "building the release (x86 and x64) ..."
each_architecture "release build" release_build || {
  echo "package.sh: the release build failed" >&2
  exit 1
}

version=$(sed -n 's/^#define VITRINE_VERSION_TEXT "\(.*\)"$/\1/p' "$work/x86/generated/version_info.h")
[ -n "$version" ] || {
  echo "package.sh: no version in the x86 tree" >&2
  exit 1
}
folder=vitrine-$version-windows
stage=$work/package
root=$stage/$folder
rm -rf "$stage"
mkdir -p "$root/include" "$root/example"
for arch in x86 x64; do
  for build in 2 1; do
    install -D -m 644 "$work/$arch/version$build/Vitrine.dll" "$root/$arch/version$build/Vitrine.dll"
  done
  install -m 755 "$work/$arch/grab/vitrine-grab.exe" "$root/$arch/vitrine-grab.exe"
  install -m 644 "$work/$arch/diagnosis/VitrineDiagnosis.dll" "$root/$arch/VitrineDiagnosis.dll"
done
install -m 644 "$top/include/vitrine.h" "$top/include/vitrine_diagnosis.h" "$root/include/"
install -m 644 "$top/examples/host.c" "$top/examples/host.rc" \
  "$top/src/resources/dpi-aware.manifest" "$root/example/"
install -m 644 "$top/docs/host-guide.md" "$top/docs/diagnosis.md" "$top/LICENSE" "$root/"
# The quick start with the release's version, with Windows line ends for Notepad.
sed -e "s/@VERSION@/$version/" -e 's/$/\r/' "$top/docs/release-README.txt" >"$root/README.txt"
# shellcheck disable=SC2094 # find leaves out the SHA256SUMS it writes
(cd "$root" && find . -type f ! -name SHA256SUMS | sed 's|^\./||' | LC_ALL=C sort |
  xargs sha256sum >SHA256SUMS)

mkdir -p "$dist"
zip=$dist/$folder.zip
# Python's zipfile, for full control of the entries: sorted names, one fixed date, a Unix mode
# and no owner, the same compression for every file.
python3 - "$stage" "$zip" <<'EOF'
import os, sys, zipfile
stage, target = sys.argv[1], sys.argv[2]
names = sorted(os.path.relpath(os.path.join(folder, name), stage).replace(os.sep, "/")
               for folder, _, files in os.walk(stage) for name in files)
temporary = target + ".tmp"
with zipfile.ZipFile(temporary, "w") as archive:
    for name in names:
        entry = zipfile.ZipInfo(name, date_time=(1980, 1, 1, 0, 0, 0))
        entry.create_system = 3  # Unix, whose mode is the high 16 bits
        entry.external_attr = (0o100755 if name.endswith(".exe") else 0o100644) << 16
        entry.compress_type = zipfile.ZIP_DEFLATED
        with open(os.path.join(stage, name), "rb") as source:
            archive.writestr(entry, source.read(), compresslevel=9)
os.replace(temporary, target)
EOF
echo "wrote $zip ($(stat -c %s "$zip") bytes):"
sed 's/^/  /' "$root/SHA256SUMS"

# The Node.js and .NET packages beside the zip, with the same DLLs (bindings/node/pack.sh,
# bindings/dotnet/pack.sh: Windows .NET under Wine, in a prefix of the release's own whose
# session ends with it); the release's three files are listed in dist/SHA256SUMS.
tarball=$("$top/bindings/node/pack.sh" "$dist" "$version" ia32="$work/x86" x64="$work/x64")
export WINEPREFIX=$work/wineprefix
nupkg=$("$top/bindings/dotnet/pack.sh" "$dist" "$version" "$top/scripts/wine/wine-run.sh" \
  "$work/dotnet" x86="$work/x86" x64="$work/x64")
"$top/scripts/wine/wine-run.sh" --end-session >/dev/null
(cd "$dist" && sha256sum "$(basename "$zip")" "$(basename "$tarball")" "$(basename "$nupkg")" >SHA256SUMS)
echo "wrote $tarball ($(stat -c %s "$tarball") bytes), $nupkg ($(stat -c %s "$nupkg") bytes) and $dist/SHA256SUMS"
