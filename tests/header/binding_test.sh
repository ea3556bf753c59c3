#!/usr/bin/env bash
# The host header's binding compiles clean for a host that turns the warnings on, in every language
# mode it claims, with the tree's mingw-w64 compilers and, when it is installed, clang for the same
# target. Two rows show that the flags catch what they should: the header refuses C89 by name, and
# a straight cast of GetProcAddress to a typed pointer fails in C++. The example host of the
# package compiles clean as C as well.
#
# Arguments: the source folder, the tree's C compiler, its C++ compiler, the target triple.
set -uo pipefail
source_dir=$1 cc=$2 cxx=$3 target=$4
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
host=$source_dir/tests/header/binding_host.c
c_flags=(-Wall -Wextra -pedantic -Werror)
cxx_flags=("${c_flags[@]}" -Wcast-function-type -Wold-style-cast -Wzero-as-null-pointer-constant)

# What a host writes when nothing tells it better: the cast GCC refuses between function types.
cat >"$scratch/straight.c" <<'HOST'
#include <vitrine.h>
int main(void)
{
    VitrineInitV2 init = reinterpret_cast<VitrineInitV2>(GetProcAddress(GetModuleHandleW(L"Vitrine.dll"), VITRINE_NAME_INIT_V2));
    return init ? 0 : 1;
}
HOST

compilers=("gcc|$cc" "g++|$cxx")
if command -v clang >/dev/null && clang --target="$target" -fsyntax-only -x c /dev/null 2>/dev/null; then
  compilers+=("clang|clang --target=$target" "clang++|clang++ --target=$target")
else
  echo "clang for $target is not installed: its rows are skipped"
fi

failures=0
# language|standard|source|refused (0: compiles clean)|what the refusal names
cases=(
  "c|c99|$host|0|"
  "c|c11|$host|0|"
  "c|c89|$host|1|vitrine.h needs C99 or later, or C++11 or later"
  # The package's example host, as its build comment compiles it.
  "c|c99|$source_dir/examples/host.c|0|"
  "c|c11|$source_dir/examples/host.c|0|"
  "c++|c++11|$host|0|"
  "c++|c++17|$host|0|"
  "c++|c++20|$host|0|"
  "c++|c++17|$scratch/straight.c|1|cast-function-type"
)
for compiler in "${compilers[@]}"; do
  IFS='|' read -r name command <<<"$compiler"
  read -r -a command <<<"$command"
  for entry in "${cases[@]}"; do
    IFS='|' read -r language standard source want text <<<"$entry"
    # gcc and clang take the C rows, g++ and clang++ the C++ rows.
    case $name in *++) [ "$language" = c++ ] || continue ;; *) [ "$language" = c ] || continue ;; esac
    if [ "$language" = c ]; then flags=("${c_flags[@]}"); else flags=("${cxx_flags[@]}"); fi
    "${command[@]}" -x "$language" -std="$standard" "${flags[@]}" -I"$source_dir/include" \
      -c "$source" -o "$scratch/host.o" >"$scratch/out.txt" 2>&1
    status=$?
    label="$name -std=$standard ${source##*/}"
    if [ $((status != 0)) -eq "$want" ] && { [ -z "$text" ] || grep -q -- "$text" "$scratch/out.txt"; }; then
      echo "PASS $label: $([ "$want" = 0 ] && echo clean || echo "refused: $text")"
    else
      echo "FAIL $label: status $status, expected $([ "$want" = 0 ] && echo 0 || echo "a failure naming '$text'")"
      sed 's/^/    /' "$scratch/out.txt"
      failures=$((failures + 1))
    fi
  done
done
echo "$failures failure(s)"
[ $failures -eq 0 ]
