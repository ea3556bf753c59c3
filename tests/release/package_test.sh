#!/usr/bin/env bash
# The release package, made twice by scripts/package.sh from two copies of the sources in
# different folders: the zips, the NuGet packages (which carry the zip's version 2 DLLs) and
# every shipped PE file must be byte-identical, the zip must
# hold exactly the listed files (nothing of the stand-in) in one folder with their Unix modes,
# SHA256SUMS must match them, README.txt must be its source with the version, each DLL must
# carry a version resource naming its build and LICENSE's copyright line, every PE file must
# state Windows 8, the tools must ship stripped, and the example must build as its comment says,
# with its manifest. Then under Wine (the stand-in's screen mode on a private Xvfb, the stand-in
# in the prefix's system folders) both tools, run as unzipped with no arguments, find their
# architecture's version 2 build, say nothing of the places they did not need and write a
# picture; they tell their version; README.txt's program captures a frame.
#
# Arguments: the source folder.
set -uo pipefail
source_dir=$1
source "$source_dir/scripts/wine/xvfb.sh"
source "$source_dir/scripts/wine/wine-session.sh"
scratch=$(mktemp -d)
export WINEPREFIX=$scratch/wineprefix
cleanup() {
  [ ! -d "$WINEPREFIX" ] || wine_session_end
  xvfb_stop
  rm -rf "$scratch"
}
trap cleanup EXIT

source "$(dirname "${BASH_SOURCE[0]}")/../checks.sh"

# Two source copies at different depths and names, as two clones would be; Windows .NET
# (scripts/setup-dotnet.sh, 1.7 GB with the offline packages its first use unpacks) and the Wine
# prefix template (1.3 GB, of which the NuGet package's prefix is made) are linked, not made
# again.
copies=("$scratch/one/vitrine" "$scratch/two/elsewhere/checkout")
for copy in "${copies[@]}"; do
  mkdir -p "$copy/build"
  tar -C "$source_dir" --exclude=./build --exclude=./dist --exclude=./.git -cf - . |
    tar -C "$copy" -xf -
  ln -s "$source_dir/build/dotnet" "$copy/build/dotnet"
  ln -s "$source_dir/build/wine-template" "$copy/build/wine-template"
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
nupkgs=("$one"/dist/Vitrine.Capture.*.nupkg)
check "one NuGet package" test ${#nupkgs[@]} -eq 1 -a -f "${nupkgs[0]}"
nupkg_name=$(basename "${nupkgs[0]}")
check "the two NuGet packages are byte-identical" cmp "$one/dist/$nupkg_name" "$two/dist/$nupkg_name"
for arch in x86 x64; do
  check "the NuGet package's win-$arch DLL is the release's version 2 build" \
    cmp <(unzip -p "$one/dist/$nupkg_name" "runtimes/win-$arch/native/Vitrine.dll") \
    "$one/build/release/$arch/version2/Vitrine.dll"
done
check "dist/SHA256SUMS lists the zip and both packages" \
  bash -c "cd '$one/dist' && sha256sum --quiet -c SHA256SUMS && test \$(wc -l <SHA256SUMS) -eq 3"
for arch in x86 x64; do
  for file in version2/Vitrine.dll version1/Vitrine.dll grab/vitrine-grab.exe \
    diagnosis/VitrineDiagnosis.dll; do
    check "$arch/$file: byte-identical builds" \
      cmp "$one/build/release/$arch/$file" "$two/build/release/$arch/$file"
  done
done

# Exactly these files, in one folder named as the zip, and the sums of what they hold.
folder=${zip_name%.zip}
version=${folder#vitrine-}
version=${version%-windows}
python3 -m zipfile -e "$one/dist/$zip_name" "$scratch/unpacked"
expected=$(
  sed "s|^|$folder/|" <<'FILES'
LICENSE
README.txt
SHA256SUMS
diagnosis.md
example/dpi-aware.manifest
example/host.c
example/host.rc
host-guide.md
include/vitrine.h
include/vitrine_diagnosis.h
x64/VitrineDiagnosis.dll
x64/version1/Vitrine.dll
x64/version2/Vitrine.dll
x64/vitrine-grab.exe
x86/VitrineDiagnosis.dll
x86/version1/Vitrine.dll
x86/version2/Vitrine.dll
x86/vitrine-grab.exe
FILES
)
listed=$(python3 -c 'import sys, zipfile; print("\n".join(zipfile.ZipFile(sys.argv[1]).namelist()))' \
  "$one/dist/$zip_name")
check "the zip holds exactly the release's files, in $folder/, in order" test "$listed" = "$expected"
package=$scratch/unpacked/$folder
check "SHA256SUMS matches every other file" \
  bash -c "cd '$package' && sha256sum --quiet -c SHA256SUMS && test \$(wc -l <SHA256SUMS) -eq 17"
for pair in "include/vitrine.h|include/vitrine.h" "include/vitrine_diagnosis.h|include/vitrine_diagnosis.h" \
  "diagnosis.md|docs/diagnosis.md" "example/host.c|examples/host.c" \
  "example/host.rc|examples/host.rc" "example/dpi-aware.manifest|src/resources/dpi-aware.manifest"; do
  IFS='|' read -r shipped origin <<<"$pair"
  check "$shipped is the repository's $origin" cmp "$package/$shipped" "$source_dir/$origin"
done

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
check "unzip makes one folder, $folder" test "$(ls "$scratch/unzipped")" = "$folder"
unzipped=$scratch/unzipped/$folder
check "unzip makes the programs 755 and the DLLs 644" test \
  "$(stat -c %a "$unzipped/x64/vitrine-grab.exe" "$unzipped/x86/version2/Vitrine.dll" \
    "$unzipped/host-guide.md" | tr '\n' ' ')" = "755 644 644 "

# README.txt: its source with the version filled in and Windows line ends.
check "README.txt is docs/release-README.txt for $version, with Windows line ends" \
  bash -c "sed -e 's/@VERSION@/$version/' -e 's/\$/\r/' '$source_dir/docs/release-README.txt' |
    cmp - '$package/README.txt' && head -1 '$package/README.txt' | grep -qF 'Vitrine $version:'"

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
# The subsystem version: the same offset (48) in the PE32 and PE32+ optional headers.
subsystem = struct.unpack_from("<HH", data, pe + 24 + 48)
print(f"symbols={symbol_count} symtab={symbols:#x} debug={','.join(debug) or 'none'} "
      f"subsystem={subsystem[0]}.{subsystem[1]} no_seh={'yes' if characteristics & 0x400 else 'no'}")
PY
}
for arch in x86 x64; do
  facts=$(pe_facts "$package/$arch/vitrine-grab.exe")
  check "$arch vitrine-grab.exe is stripped ($facts)" \
    test "${facts%% subsystem=*}" = "symbols=0 symtab=0x0 debug=none"
  [ $arch = x64 ] || check "x86 vitrine-grab.exe is NO_SEH" test "${facts##*no_seh=}" = yes
  for file in vitrine-grab.exe version2/Vitrine.dll version1/Vitrine.dll; do
    facts=$(pe_facts "$package/$arch/$file")
    facts=${facts##*subsystem=}
    check "$arch/$file states Windows 8: subsystem version ${facts%% *}" test "${facts%% *}" = 6.2
  done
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
  [ "$value" = "$3" ] || {
    echo "    $2 is '$value'"
    false
  }
}
copyright=$(grep -m1 '^Copyright ' "$source_dir/LICENSE")
# shellcheck disable=SC2034 # read through ${!description} below
description_2="Vitrine desktop capture, version 2 build: any output, monitor rectangle"
# shellcheck disable=SC2034 # read through ${!description} below
description_1="Vitrine desktop capture, version 1 build: output 0 only"
for arch in x86 x64; do
  for build in 2 1; do
    dll=$package/$arch/version$build/Vitrine.dll
    description=description_$build
    check "$arch version $build: FileDescription names its build" \
      has_value "$dll" FileDescription "${!description} ($arch)"
    check "$arch version $build: ProductName" has_value "$dll" ProductName Vitrine
    check "$arch version $build: ProductVersion" has_value "$dll" ProductVersion "$version"
    check "$arch version $build: FileVersion" has_value "$dll" FileVersion "$version"
    check "$arch version $build: LegalCopyright is LICENSE's" \
      has_value "$dll" LegalCopyright "$copyright"
  done
  check "$arch VitrineDiagnosis.dll: OriginalFilename" \
    has_value "$package/$arch/VitrineDiagnosis.dll" OriginalFilename VitrineDiagnosis.dll
  check "$arch VitrineDiagnosis.dll: FileVersion" \
    has_value "$package/$arch/VitrineDiagnosis.dll" FileVersion "$version"
  check "$arch vitrine-grab.exe: OriginalFilename" \
    has_value "$package/$arch/vitrine-grab.exe" OriginalFilename vitrine-grab.exe
  check "$arch vitrine-grab.exe: LegalCopyright is LICENSE's" \
    has_value "$package/$arch/vitrine-grab.exe" LegalCopyright "$copyright"
done

# The example host, built in the package as its comment says (mingw-w64's lines), carries its
# DPI-aware manifest.
build_example() { # arch: x86 or x64
  local prefix=x86_64-w64-mingw32-
  [ "$1" = x64 ] || prefix=i686-w64-mingw32-
  (cd "$unzipped" && grep -E '^ \*   x86_64-w64-mingw32-' example/host.c | sed 's/^ \*   //' |
    sed -e "s/x86_64-w64-mingw32-/$prefix/" -e "s|x64/|$1/|" | bash -e) &&
    grep -qF '<dpiAwareness' "$unzipped/$1/vitrine-example.exe"
}
for arch in x86 x64; do
  check "$arch example host built by its comment's lines, with its manifest" build_example $arch
done

# --- The tools as unzipped, under Wine ---
for arch in x86 x64; do
  cmake --build "$one/build/release/$arch" --target standin >/dev/null ||
    fail "building the $arch stand-in"
done
if ! xvfb_start -screen 0 800x600x24 -nolisten tcp; then
  fail "Xvfb did not start"
elif ! "$source_dir/scripts/wine/install-standin.sh" "$source_dir/scripts/wine/wine-run.sh" \
  "$one"/build/release/{x86,x64}/tests/d3d11.dll; then
  fail "installing the stand-ins into $WINEPREFIX"
# The runs below follow each other: one session, held, serves them all, so that no run starts
# while the last one's session is ending.
elif ! "$source_dir/scripts/wine/wine-run.sh" --hold-session; then
  fail "holding the Wine session of $WINEPREFIX"
else
  cd "$unzipped" || exit 1
  for arch in x86 x64; do
    rm -f vitrine-grab.png
    WINEDLLOVERRIDES=d3d11=n VITRINE_STANDIN_SCREEN=1 "$source_dir/scripts/wine/wine-run.sh" \
      "$arch/vitrine-grab.exe" >"$scratch/out.txt" 2>&1
    status=$?
    if [ $status -eq 0 ] && grep -q "loaded .*$arch.version2.Vitrine.dll (version 2 build)" "$scratch/out.txt" &&
      ! grep -qi "skipped\|cannot load" "$scratch/out.txt" &&
      [ "$(identify -format %wx%h vitrine-grab.png 2>/dev/null)" = 800x600 ]; then
      pass "$arch\\vitrine-grab.exe with no arguments: its version2 build, no word of the places it did not need, the screen's picture"
    else
      fail "$arch\\vitrine-grab.exe with no arguments: exit $status; it said:"
      sed 's/^/    /' "$scratch/out.txt"
    fi
    version_line=$("$source_dir/scripts/wine/wine-run.sh" "$arch/vitrine-grab.exe" --version 2>&1 | tr -d '\r')
    check "$arch\\vitrine-grab.exe --version: '$version_line'" \
      test "$version_line" = "vitrine-grab $version ($arch)"
  done
  # README.txt's program, saved as it says, with the DLL where its path names it.
  mkdir -p "$WINEPREFIX/drive_c/MyApp/x64/version2"
  cp x64/version2/Vitrine.dll "$WINEPREFIX/drive_c/MyApp/x64/version2/"
  # From its first line to the text after it.
  tr -d '\r' <README.txt | sed -n '/^\/\* Captures one frame/,/^Saved as capture.c/p' | sed '$d' \
    >"$scratch/capture.c"
  if x86_64-w64-mingw32-gcc -std=c99 -Iinclude "$scratch/capture.c" -o "$scratch/capture.exe" \
    >"$scratch/out.txt" 2>&1; then
    WINEDLLOVERRIDES=d3d11=n VITRINE_STANDIN_SCREEN=1 "$source_dir/scripts/wine/wine-run.sh" \
      "$scratch/capture.exe" >"$scratch/out.txt" 2>&1
  fi
  if grep -q "^800 x 600, first pixel" "$scratch/out.txt"; then
    pass "README.txt's program captures a frame of the 800 x 600 screen"
  else
    fail "README.txt's program captures no frame of the 800 x 600 screen; it said:"
    sed 's/^/    /' "$scratch/out.txt"
  fi
  # The other architecture's DLL, named as such from its header.
  for pair in "x64|x86|it is a 32-bit (x86) DLL, and this vitrine-grab.exe is 64-bit (x64)" \
    "x86|x64|it is a 64-bit (x64) DLL, and this vitrine-grab.exe is 32-bit (x86)"; do
    IFS='|' read -r tool dll text <<<"$pair"
    "$source_dir/scripts/wine/wine-run.sh" "$tool/vitrine-grab.exe" --dll "$dll/version2/Vitrine.dll" \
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
  WINEDLLOVERRIDES=d3d11=n VITRINE_STANDIN_SCREEN=1 "$source_dir/scripts/wine/wine-run.sh" \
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
