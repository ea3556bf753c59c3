#!/usr/bin/env bash
# The release package, made twice by scripts/package.sh from two copies of the sources in
# different folders: the zips and every shipped PE file must be byte-identical, the zip must
# hold exactly the listed files (nothing of the stand-in) with their Unix modes, SHA256SUMS must
# match them, README.txt must give the quick start, each DLL must carry a version resource
# naming its build and the tools must ship stripped. Then both tools, run as unzipped with no
# arguments under Wine (the stand-in's screen mode on a private Xvfb, the stand-in in the
# prefix's system folders), find their architecture's version 2 build and write a picture.
#
# Arguments: the source folder.
set -uo pipefail
source_dir=$1
source "$source_dir/cmake/xvfb.sh"
source "$source_dir/cmake/wine-session.sh"
scratch=$(mktemp -d)
export WINEPREFIX=$scratch/wineprefix
cleanup() {
  [ ! -d "$WINEPREFIX" ] || wine_session_end
  xvfb_stop
  rm -rf "$scratch"
}
trap cleanup EXIT

source "$(dirname "${BASH_SOURCE[0]}")/../checks.sh"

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
README.txt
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
  bash -c "cd '$scratch/unpacked' && sha256sum --quiet -c SHA256SUMS && test \$(wc -l <SHA256SUMS) -eq 11"
check "the shipped header is the repository's" cmp "$scratch/unpacked/include/vitrine.h" \
  "$source_dir/include/vitrine.h"
check "the example host is the one CI runs" cmp "$scratch/unpacked/example/host.c" \
  "$source_dir/examples/host.c"

# Unix modes, as unzip on Linux applies them: 0755 for the programs, 0644 for the rest.
modes_are_right() {
  python3 - "$one/dist/$zip_name" <<'PY'
import sys, zipfile
wrong = [f"{e.filename}: system {e.create_system}, mode {e.external_attr >> 16:o}"
         for e in zipfile.ZipFile(sys.argv[1]).infolist()
         if e.create_system != 3 or e.external_attr >> 16 != (0o100755 if e.filename.endswith(".exe") else 0o100644)]
print("\n".join("    " + line for line in wrong))
sys.exit(1 if wrong else 0)
PY
}
check "every entry has its Unix mode: 0755 for the .exe files, 0644 for the rest" modes_are_right
mkdir "$scratch/unzipped"
unzip -q "$one/dist/$zip_name" -d "$scratch/unzipped"
check "unzip makes the programs 755 and the DLLs 644" test \
  "$(stat -c %a "$scratch/unzipped/x64/vitrine-grab.exe" "$scratch/unzipped/x86/version2/Vitrine.dll" \
    "$scratch/unzipped/host-guide.md" | tr '\n' ' ')" = "755 644 644 "

# README.txt: for each architecture which DLL, which header and how to run the tool.
readme=$scratch/unpacked/README.txt
for arch in x86 x64; do
  check "README.txt: $arch's DLL, header and tool" bash -c "grep -qF '$arch\\version2\\Vitrine.dll' '$readme' &&
    grep -A3 -F '($arch):' '$readme' | grep -qF 'include\\vitrine.h' &&
    grep -qF '$arch\\vitrine-grab.exe writes' '$readme'"
done
check "README.txt: Windows line ends" bash -c "! grep -qv \$'\r\$' '$readme'"

# PE facts of the tools: no symbol table and no DWARF sections (stripped); NO_SEH on x86.
pe_facts() { # file
  python3 - "$1" <<'PY'
import struct, sys
data = open(sys.argv[1], "rb").read()
pe = struct.unpack_from("<I", data, 0x3C)[0]
machine, sections, _, symbols, symbol_count, optional_size, _ = struct.unpack_from("<HHIIIHH", data, pe + 4)
magic = struct.unpack_from("<H", data, pe + 24)[0]
characteristics = struct.unpack_from("<H", data, pe + 24 + 70)[0]
table = pe + 24 + optional_size
names = [data[table + 40 * i:table + 40 * i + 8].rstrip(b"\0").decode() for i in range(sections)]
# Long section names (/4, /19: .debug_info and the like) live in the symbol table's strings.
debug = [n for n in names if n.startswith("/") or n.startswith(".debug")]
print(f"symbols={symbol_count} symtab={symbols:#x} debug={','.join(debug) or 'none'} "
      f"no_seh={'yes' if characteristics & 0x400 else 'no'}")
PY
}
for arch in x86 x64; do
  facts=$(pe_facts "$scratch/unpacked/$arch/vitrine-grab.exe")
  check "$arch vitrine-grab.exe is stripped ($facts)" \
    test "${facts%% no_seh=*}" = "symbols=0 symtab=0x0 debug=none"
  [ $arch = x64 ] || check "x86 vitrine-grab.exe is NO_SEH" test "${facts##*no_seh=}" = yes
done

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

# --- The tools as unzipped, under Wine ---
for arch in x86 x64; do
  cmake --build "$one/build/release/$arch" --target standin >/dev/null ||
    fail "building the $arch stand-in"
done
if ! xvfb_start -screen 0 800x600x24 -nolisten tcp; then
  fail "Xvfb did not start"
elif ! "$source_dir/cmake/install-standin.sh" "$source_dir/cmake/wine-run.sh" \
  "$one"/build/release/{x86,x64}/tests/d3d11.dll; then
  fail "installing the stand-ins into $WINEPREFIX"
# The runs below follow each other: one session, held, serves them all, so that no run starts
# while the last one's session is ending.
elif ! "$source_dir/cmake/wine-run.sh" --hold-session; then
  fail "holding the Wine session of $WINEPREFIX"
else
  cd "$scratch/unzipped" || exit 1
  for arch in x86 x64; do
    rm -f vitrine-grab.png
    WINEDLLOVERRIDES=d3d11=n VITRINE_STANDIN_SCREEN=1 "$source_dir/cmake/wine-run.sh" \
      "$arch/vitrine-grab.exe" >"$scratch/out.txt" 2>&1
    status=$?
    if [ $status -eq 0 ] && grep -q "loaded .*$arch.version2.Vitrine.dll (version 2 build)" "$scratch/out.txt" &&
      [ "$(identify -format %wx%h vitrine-grab.png 2>/dev/null)" = 800x600 ]; then
      pass "$arch\\vitrine-grab.exe with no arguments: its version2 build, the screen's picture"
    else
      fail "$arch\\vitrine-grab.exe with no arguments: exit $status; it said:"
      sed 's/^/    /' "$scratch/out.txt"
    fi
  done
  # The other architecture's DLL, named as such from its header.
  for pair in "x64|x86|it is a 32-bit (x86) DLL, and this vitrine-grab.exe is 64-bit (x64)" \
    "x86|x64|it is a 64-bit (x64) DLL, and this vitrine-grab.exe is 32-bit (x86)"; do
    IFS='|' read -r tool dll text <<<"$pair"
    "$source_dir/cmake/wine-run.sh" "$tool/vitrine-grab.exe" --dll "$dll/version2/Vitrine.dll" \
      >"$scratch/out.txt" 2>&1
    status=$?
    if [ $status -eq 1 ] && grep -qF "$text" "$scratch/out.txt"; then
      pass "$tool vitrine-grab.exe given the $dll DLL: exit 1, '$text'"
    else
      fail "$tool vitrine-grab.exe given the $dll DLL: exit $status; it said:"
      sed 's/^/    /' "$scratch/out.txt"
    fi
  done
  # A Vitrine.dll of the other architecture beside the tool is passed over for version2\.
  cp x86/version2/Vitrine.dll x64/Vitrine.dll
  WINEDLLOVERRIDES=d3d11=n VITRINE_STANDIN_SCREEN=1 "$source_dir/cmake/wine-run.sh" \
    x64/vitrine-grab.exe --out "$scratch/passed-over.png" >"$scratch/out.txt" 2>&1
  status=$?
  if [ $status -eq 0 ] && grep -q "skipped: cannot load .*x64.Vitrine.dll: it is a 32-bit (x86) DLL" "$scratch/out.txt" &&
    grep -q "loaded .*x64.version2.Vitrine.dll" "$scratch/out.txt"; then
    pass "x64 tool beside an x86 Vitrine.dll: says so and takes version2\\"
  else
    fail "x64 tool beside an x86 Vitrine.dll: exit $status; it said:"
    sed 's/^/    /' "$scratch/out.txt"
  fi
fi

checks_done
