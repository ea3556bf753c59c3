#!/usr/bin/env bash
# Lays out every C and C++ source of the repository as .clang-format says, and every shell
# script as shfmt does with two spaces a level and case items indented.
#
#   scripts/format.sh            rewrites the files that differ
#   scripts/format.sh --check    rewrites nothing; lists the files that differ and exits 1 if any
#
# The C layout is clang-format 14's, Debian 12's package (scripts/setup.sh installs it and
# shfmt): another version lays some constructs out otherwise, so it is refused rather than
# trusted.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
check=""
case "${1:-}" in
  --check) check=1 ;;
  "") ;;
  *)
    echo "usage: scripts/format.sh [--check]" >&2
    exit 2
    ;;
esac
for tool in clang-format shfmt; do
  command -v $tool >/dev/null || {
    echo "format.sh: $tool is missing (scripts/setup.sh installs it)" >&2
    exit 2
  }
done
version=$(clang-format --version | sed -n 's/.*clang-format version \([0-9]*\)\..*/\1/p')
[ "$version" = 14 ] || {
  echo "format.sh: clang-format ${version:-of unknown version} is not 14, Debian 12's" >&2
  exit 2
}

# c_layout [-i] FILE, shell_layout [-w] FILE: FILE laid out, printed or (with the flag) written.
c_layout() { clang-format --style=file "$@"; }
shell_layout() { shfmt -i 2 -ci "$@"; }

# lay_out LAYOUT FLAG: each file named NUL-separated on stdin that differs from `LAYOUT FILE` is
# listed (--check) or rewritten by `LAYOUT FLAG FILE`, and counted in `differ`.
differ=0
lay_out() {
  local file
  while IFS= read -r -d '' file; do
    if ! "$1" "$file" | cmp -s - "$file"; then
      differ=$((differ + 1))
      if [ -n "$check" ]; then echo "$file"; else "$1" "$2" "$file"; fi
    fi
  done
}

cd "$top"
lay_out c_layout -i < <(git ls-files -z -- '*.c' '*.cpp' '*.h')
lay_out shell_layout -w < <(git ls-files -z -- '*.sh' .ci/run)
if [ -n "$check" ] && [ $differ -gt 0 ]; then
  echo "format.sh: $differ files differ from their layout (scripts/format.sh rewrites them)" >&2
  exit 1
fi
if [ -n "$check" ]; then
  echo "format.sh: every C, C++ and shell source is laid out as .clang-format and shfmt say"
else
  echo "format.sh: $differ files rewritten"
fi
