#!/usr/bin/env bash
# The host header compiles clean for a host that turns the warnings on, in every language mode it
# claims, with the tree's mingw-w64 compilers and clang for the same target; the example host of
# the package and the program of its README.txt compile clean as C as well. Then each claim of the host guide on binding by hand
# (cast_host.c), compiler by compiler: which casts of GetProcAddress fail under which warnings,
# on which architecture, and that VITRINE_FUNCTION_CAST meets none of them.
#
# Arguments: the source folder, the tree's C compiler, its C++ compiler, the target triple.
set -uo pipefail
source_dir=$1 cc=$2 cxx=$3 target=$4
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
host=$source_dir/tests/header/binding_host.c
casts=$source_dir/tests/header/cast_host.c
example=$source_dir/examples/host.c
readme_host=$scratch/capture.c
# From its first line to the text after it.
sed -n '/^\/\* Captures one frame/,/^Saved as capture.c/p' "$source_dir/docs/release-README.txt" |
  sed '$d' >"$readme_host"
case $target in i686-*) arch=x86 ;; *) arch=x64 ;; esac
strict="-Wall -Wextra -pedantic"
strict_cxx="$strict -Wcast-function-type -Wold-style-cast -Wzero-as-null-pointer-constant"

declare -A compilers=([gcc]="$cc -x c" [g++]="$cxx -x c++")
if command -v clang >/dev/null && clang --target="$target" -fsyntax-only -x c /dev/null 2>/dev/null; then
  compilers[clang]="clang --target=$target -x c"
  compilers[clang++]="clang++ --target=$target -x c++"
else
  echo "clang for $target is not installed: its rows are skipped"
fi

# compiler|standard|source (a file of `files`, then its defines)|flags (with -Werror)|refused on:
# none, x64 or both|the refusal names
cases=(
  "gcc|c99|host|$strict|none|"
  "gcc|c11|host|$strict|none|"
  "gcc|c89|host|$strict|both|vitrine.h needs C99 or later, or C++11 or later"
  "gcc|c99|example|$strict|none|"
  "gcc|c99|readme|$strict|none|"
  "g++|c++11|host|$strict_cxx -Wuseless-cast|none|"
  "g++|c++17|host|$strict_cxx -Wuseless-cast|none|"
  "g++|c++20|host|$strict_cxx -Wuseless-cast|none|"
  "clang|c99|host|$strict|none|"
  "clang|c11|host|$strict|none|"
  "clang|c89|host|$strict|both|vitrine.h needs C99 or later, or C++11 or later"
  "clang|c99|example|$strict|none|"
  "clang|c99|readme|$strict|none|"
  "clang++|c++11|host|$strict_cxx|none|"
  "clang++|c++20|host|$strict_cxx|none|"
  # A cast straight to the typed pointer: FARPROC returns INT_PTR, 8 bytes on x64, from
  # unprototyped () in C, which C++ reads as (void).
  "gcc|c99|casts -DSTRAIGHT|-Wall -Wextra|x64|cast-function-type"
  "g++|c++11|casts -DSTRAIGHT|-Wall -Wextra|both|cast-function-type"
  "clang|c99|casts -DSTRAIGHT|$strict|none|"
  "clang|c99|casts -DSTRAIGHT|-Wcast-function-type|x64|cast-function-type"
  "clang++|c++11|casts -DSTRAIGHT|$strict|none|"
  "clang++|c++11|casts -DSTRAIGHT|-Wcast-function-type|both|cast-function-type"
  # Through void *: ISO C has no conversion between object and function pointers; C++11 has it.
  "gcc|c99|casts -DTHROUGH_VOID_POINTER|$strict|both|ISO C forbids conversion of object pointer"
  "g++|c++11|casts -DTHROUGH_VOID_POINTER|$strict -Wcast-function-type|none|"
  "clang|c99|casts -DTHROUGH_VOID_POINTER|$strict -Wcast-function-type|none|"
  "clang++|c++11|casts -DTHROUGH_VOID_POINTER|$strict -Wcast-function-type|none|"
  # Through VITRINE_FUNCTION_CAST: clean under every warning above.
  "gcc|c99|casts|$strict -Wcast-function-type|none|"
  "g++|c++11|casts|$strict_cxx -Wuseless-cast|none|"
  "clang|c99|casts|$strict -Wcast-function-type|none|"
  "clang++|c++11|casts|$strict_cxx|none|"
)
# The files the rows name, as words: a path may hold spaces.
declare -A files=([host]=$host [casts]=$casts [example]=$example [readme]=$readme_host)
failures=0
for entry in "${cases[@]}"; do
  IFS='|' read -r name standard source flags refused text <<<"$entry"
  [ -n "${compilers[$name]:-}" ] || continue
  read -r -a command <<<"${compilers[$name]}"
  read -r -a sources <<<"$source"
  sources[0]=${files[${sources[0]}]}
  read -r -a warnings <<<"$flags"
  "${command[@]}" -std="$standard" "${warnings[@]}" -Werror -I"$source_dir/include" \
    -c "${sources[@]}" -o "$scratch/host.o" >"$scratch/out.txt" 2>&1
  status=$?
  want=0
  [ "$refused" = both ] || [ "$refused" = "$arch" ] && want=1
  label="$name -std=$standard $flags ${sources[0]##*/}${sources[1]:+ ${sources[*]:1}}"
  if [ $((status != 0)) -eq $want ] && { [ $want = 0 ] || grep -q -- "$text" "$scratch/out.txt"; }; then
    echo "PASS $label: $([ $want = 0 ] && echo clean || echo "refused: $text")"
  else
    echo "FAIL $label: status $status, expected $([ $want = 0 ] && echo 0 || echo "a failure naming '$text'")"
    sed 's/^/    /' "$scratch/out.txt"
    failures=$((failures + 1))
  fi
done
echo "$failures failure(s)"
[ $failures -eq 0 ]
