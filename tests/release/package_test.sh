#!/usr/bin/env bash
# The release package, made twice by scripts/package.sh from two copies of the sources in
# different folders: the zips and every shipped PE file must be byte-identical, the zip must
# hold exactly the listed files (nothing of the stand-in), SHA256SUMS must match them, and each
# DLL must carry a version resource naming its build.
#
# Arguments: the source folder.
set -uo pipefail
source_dir=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

failures=0
pass() { echo "PASS $1"; }
fail() { echo "FAIL $1"; failures=$((failures + 1)); }
check() { # label command...
  local label=$1
  shift
  if "$@"; then pass "$label"; else fail "$label"; fi
}

# Two source copies at different depths and names, as two clones would be.
copies=("$scratch/one/vitrine" "$scratch/two/elsewhere/checkout")
for copy in "${copies[@]}"; do
  mkdir -p "$copy"
  tar -C "$source_dir" --exclude=./build --exclude=./dist --exclude=./.git -cf - . |
    tar -C "$copy" -xf -
  if ! "$copy/scripts/package.sh" "$copy/dist" >"$copy.log" 2>&1; then
    fail "package.sh in $copy"
    sed 's/^/    /' "$copy.log"
    exit 1
  fi
done
one=${copies[0]} two=${copies[1]}
zips=("$one"/dist/vitrine-*-windows.zip)
check "one zip, named by the version" test ${#zips[@]} -eq 1 -a -f "${zips[0]}"
zip_name=$(basename "${zips[0]}")
check "the two zips are byte-identical" cmp "$one/dist/$zip_name" "$two/dist/$zip_name"
for arch in x86 x64; do
  for file in version2/Vitrine.dll version1/Vitrine.dll grab/vitrine-grab.exe; do
    check "$arch/$file: byte-identical builds" \
      cmp "$one/build/release/$arch/$file" "$two/build/release/$arch/$file"
  done
done

# Exactly these files, and the sums of what they hold.
python3 -m zipfile -e "$one/dist/$zip_name" "$scratch/unpacked"
expected="LICENSE
SHA256SUMS
example/host.c
host-guide.md
include/vitrine.h
x64/version1/Vitrine.dll
x64/version2/Vitrine.dll
x64/vitrine-grab.exe
x86/version1/Vitrine.dll
x86/version2/Vitrine.dll
x86/vitrine-grab.exe"
listed=$(python3 -c 'import sys, zipfile; print("\n".join(zipfile.ZipFile(sys.argv[1]).namelist()))' \
  "$one/dist/$zip_name")
check "the zip holds exactly the release's files, in order" test "$listed" = "$expected"
check "SHA256SUMS matches every other file" \
  bash -c "cd '$scratch/unpacked' && sha256sum --quiet -c SHA256SUMS && test \$(wc -l <SHA256SUMS) -eq 10"
check "the shipped header is the repository's" cmp "$scratch/unpacked/include/vitrine.h" \
  "$source_dir/include/vitrine.h"
check "the example host is the one CI runs" cmp "$scratch/unpacked/example/host.c" \
  "$source_dir/examples/host.c"

# A string of the version resource: the UTF-16 key, its NUL, padding to 32 bits, the value.
resource_value() { # file key
  python3 - "$1" "$2" <<'PY'
import sys
data = open(sys.argv[1], "rb").read()
key = (sys.argv[2] + "\0").encode("utf-16-le")
at = data.find(key)
if at < 0:
    sys.exit(1)
at += len(key)
while data[at:at + 2] == b"\0\0":
    at += 2
end = at
while data[end:end + 2] != b"\0\0":
    end += 2
print(data[at:end].decode("utf-16-le"))
PY
}
has_value() { # file key expected
  local value
  value=$(resource_value "$1" "$2")
  [ "$value" = "$3" ] || { echo "    $2 is '$value'"; false; }
}
version=${zip_name#vitrine-}
version=${version%-windows.zip}
description_2="Vitrine desktop capture, version 2 build: any output, monitor rectangle"
description_1="Vitrine desktop capture, version 1 build: output 0 only"
for arch in x86 x64; do
  for build in 2 1; do
    dll=$scratch/unpacked/$arch/version$build/Vitrine.dll
    description=description_$build
    check "$arch version $build: FileDescription names its build" \
      has_value "$dll" FileDescription "${!description} ($arch)"
    check "$arch version $build: ProductName" has_value "$dll" ProductName Vitrine
    check "$arch version $build: ProductVersion" has_value "$dll" ProductVersion "$version"
    check "$arch version $build: FileVersion" has_value "$dll" FileVersion "$version"
  done
  check "$arch vitrine-grab.exe: OriginalFilename" \
    has_value "$scratch/unpacked/$arch/vitrine-grab.exe" OriginalFilename vitrine-grab.exe
done

echo "$failures failure(s)"
[ $failures -eq 0 ]
