#!/usr/bin/env bash
# The host header compiles clean for a host that turns the warnings on, in every language mode it
# claims, with the tree's mingw-w64 compilers and every clang installed, for the same target; the
# example host of the package and the program of its README.txt compile clean as C as well. Then
# each claim of the host guide on binding by hand (cast_host.c), compiler by compiler: which casts
# of GetProcAddress fail under which warnings, on which architecture, and that
# VITRINE_FUNCTION_CAST meets none of them. Compilers differ by version in which warnings they
# have and what -Wextra turns on, so a row may hold only where the compiler knows a warning (it
# is asked, with that warning and -Werror on an empty file): clang 16 added
# -Wcast-function-type-strict, clang 19 -Wcast-function-type-mismatch under -Wextra, with
# -Wcast-function-type covering both.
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

# compilers: a row's compiler name to its command; clang rows run with every clang installed
# (clang and clang-N on PATH, each version once) that has this target.
declare -A compilers=([gcc]="$cc -x c" [g++]="$cxx -x c++")
clangs=()
declare -A seen_clang=()
for candidate in $(compgen -c clang | grep -E '^clang(-[0-9]+)?$' | sort -u); do
  version=$("$candidate" -dumpversion 2>/dev/null) || continue
  [ -z "${seen_clang[$version]:-}" ] || continue
  "$candidate" --target="$target" -fsyntax-only -x c /dev/null 2>/dev/null || continue
  seen_clang[$version]=1
  clangs+=("$candidate")
  compilers[$candidate]="$candidate --target=$target -x c"
  compilers[${candidate/clang/clang++}]="${candidate/clang/clang++} --target=$target -x c++"
done
[ ${#clangs[@]} -gt 0 ] || echo "no clang for $target is installed: its rows are skipped"

# compiler|standard|source (a file of `files`, then its defines)|flags (with -Werror)|refused on:
# none, x64 or both|the refusal names|holds where the compiler knows:W, or lacks:W, the warning -WW
cases=(
  "gcc|c99|host|$strict|none||"
  "gcc|c11|host|$strict|none||"
  "gcc|c89|host|$strict|both|vitrine.h needs C99 or later, or C++11 or later|"
  "gcc|c99|example|$strict|none||"
  "gcc|c99|readme|$strict|none||"
  "g++|c++11|host|$strict_cxx -Wuseless-cast|none||"
  "g++|c++17|host|$strict_cxx -Wuseless-cast|none||"
  "g++|c++20|host|$strict_cxx -Wuseless-cast|none||"
  "clang|c99|host|$strict|none||"
  "clang|c11|host|$strict|none||"
  "clang|c99|host|$strict -Wcast-function-type-strict|none||knows:cast-function-type-strict"
  "clang|c89|host|$strict|both|vitrine.h needs C99 or later, or C++11 or later|"
  "clang|c99|example|$strict -Wcast-function-type-strict|none||knows:cast-function-type-strict"
  "clang|c99|example|$strict|none||"
  "clang|c99|readme|$strict|none||"
  "clang++|c++11|host|$strict_cxx|none||"
  "clang++|c++20|host|$strict_cxx|none||"
  "clang++|c++11|host|$strict_cxx -Wcast-function-type-strict|none||knows:cast-function-type-strict"
  # A cast straight to the typed pointer: FARPROC returns INT_PTR, 8 bytes on x64, from
  # unprototyped () in C, which C++ reads as (void).
  "gcc|c99|casts -DSTRAIGHT|-Wall -Wextra|x64|cast-function-type|"
  "g++|c++11|casts -DSTRAIGHT|-Wall -Wextra|both|cast-function-type|"
  "clang|c99|casts -DSTRAIGHT|$strict|none||lacks:cast-function-type-mismatch"
  "clang|c99|casts -DSTRAIGHT|$strict|x64|cast-function-type-mismatch|knows:cast-function-type-mismatch"
  "clang|c99|casts -DSTRAIGHT|-Wcast-function-type|x64|cast-function-type|lacks:cast-function-type-mismatch"
  "clang|c99|casts -DSTRAIGHT|-Wcast-function-type|both|cast-function-type-strict|knows:cast-function-type-mismatch"
  "clang++|c++11|casts -DSTRAIGHT|$strict|none||lacks:cast-function-type-mismatch"
  "clang++|c++11|casts -DSTRAIGHT|$strict|both|cast-function-type-mismatch|knows:cast-function-type-mismatch"
  "clang++|c++11|casts -DSTRAIGHT|-Wcast-function-type|both|cast-function-type|"
  # Through void (*)(void), which GCC and clang before 16 take as matching every function type.
  "gcc|c99|casts -DTHROUGH_VOID_FUNCTION|$strict -Wcast-function-type|none||"
  "g++|c++11|casts -DTHROUGH_VOID_FUNCTION|$strict -Wcast-function-type|none||"
  "clang|c99|casts -DTHROUGH_VOID_FUNCTION|$strict -Wcast-function-type|none||lacks:cast-function-type-mismatch"
  "clang|c99|casts -DTHROUGH_VOID_FUNCTION|$strict -Wcast-function-type|both|cast-function-type-strict|knows:cast-function-type-mismatch"
  "clang|c99|casts -DTHROUGH_VOID_FUNCTION|$strict -Wcast-function-type-strict|both|cast-function-type-strict|knows:cast-function-type-strict"
  "clang++|c++11|casts -DTHROUGH_VOID_FUNCTION|$strict -Wcast-function-type|none||lacks:cast-function-type-mismatch"
  "clang++|c++11|casts -DTHROUGH_VOID_FUNCTION|$strict -Wcast-function-type|both|cast-function-type-strict|knows:cast-function-type-mismatch"
  # Through void *: ISO C has no conversion between object and function pointers; C++11 has it.
  "gcc|c99|casts -DTHROUGH_VOID_POINTER|$strict|both|ISO C forbids conversion of object pointer|"
  "g++|c++11|casts -DTHROUGH_VOID_POINTER|$strict -Wcast-function-type|none||"
  "clang|c99|casts -DTHROUGH_VOID_POINTER|$strict -Wcast-function-type|none||"
  "clang|c99|casts -DTHROUGH_VOID_POINTER|$strict -Wcast-function-type-strict|none||knows:cast-function-type-strict"
  "clang++|c++11|casts -DTHROUGH_VOID_POINTER|$strict -Wcast-function-type|none||"
  # Through VITRINE_FUNCTION_CAST: clean under every warning above.
  "gcc|c99|casts|$strict -Wcast-function-type|none||"
  "g++|c++11|casts|$strict_cxx -Wuseless-cast|none||"
  "clang|c99|casts|$strict -Wcast-function-type|none||"
  "clang|c99|casts|$strict -Wcast-function-type-strict|none||knows:cast-function-type-strict"
  "clang++|c++11|casts|$strict_cxx|none||"
  "clang++|c++11|casts|$strict_cxx -Wcast-function-type-strict|none||knows:cast-function-type-strict"
)
# The files the rows name, as words: a path may hold spaces.
declare -A files=([host]=$host [casts]=$casts [example]=$example [readme]=$readme_host)

# knows COMMAND... -- WARNING: the compiler takes -WWARNING as a warning it has.
knows() {
  local warning=${*: -1}
  "${@:1:$#-2}" -Werror -W"$warning" -fsyntax-only /dev/null >/dev/null 2>&1
}

failures=0
# run_case COMPILER STANDARD SOURCE FLAGS REFUSED TEXT CONDITION: one row with one compiler.
run_case() {
  local name=$1 standard=$2 source=$3 flags=$4 refused=$5 text=$6 condition=$7
  local -a command sources warnings
  read -r -a command <<<"${compilers[$name]}"
  read -r -a sources <<<"$source"
  sources[0]=${files[${sources[0]}]}
  read -r -a warnings <<<"$flags"
  local label="$name -std=$standard $flags ${sources[0]##*/}${sources[1]:+ ${sources[*]:1}}"
  case $condition in
    knows:*) knows "${command[@]}" -- "${condition#knows:}" || {
      echo "SKIP $label: $name has no -W${condition#knows:}"
      return 0
    } ;;
    lacks:*) ! knows "${command[@]}" -- "${condition#lacks:}" || {
      echo "SKIP $label: $name has -W${condition#lacks:}"
      return 0
    } ;;
  esac
  "${command[@]}" -std="$standard" "${warnings[@]}" -Werror -I"$source_dir/include" \
    -c "${sources[@]}" -o "$scratch/host.o" >"$scratch/out.txt" 2>&1
  local status=$? want=0
  [ "$refused" = both ] || [ "$refused" = "$arch" ] && want=1
  if [ $((status != 0)) -eq $want ] && { [ $want = 0 ] || grep -q -- "$text" "$scratch/out.txt"; }; then
    echo "PASS $label: $([ $want = 0 ] && echo clean || echo "refused: $text")"
  else
    echo "FAIL $label: status $status, expected $([ $want = 0 ] && echo 0 || echo "a failure naming '$text'")"
    sed 's/^/    /' "$scratch/out.txt"
    failures=$((failures + 1))
  fi
}

for entry in "${cases[@]}"; do
  IFS='|' read -r name standard source flags refused text condition <<<"$entry"
  case $name in
    clang) names=("${clangs[@]}") ;;
    clang++) names=("${clangs[@]/clang/clang++}") ;;
    *) names=("$name") ;;
  esac
  for each in "${names[@]}"; do
    run_case "$each" "$standard" "$source" "$flags" "$refused" "$text" "$condition"
  done
done
echo "$failures failure(s)"
[ $failures -eq 0 ]
