#!/usr/bin/env bash
# Lays out every C and C++ source of the repository as .clang-format says.
#
#   scripts/format.sh            rewrites the files that differ
#   scripts/format.sh --check    rewrites nothing; lists the files that differ and exits 1 if any
#
# The layout is clang-format 14's, Debian 12's package (scripts/setup.sh installs it): another
# version lays some constructs out otherwise, so it is refused rather than trusted.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
check=""
case "${1:-}" in
  --check) check=1 ;;
  "") ;;
  *) echo "usage: scripts/format.sh [--check]" >&2; exit 2 ;;
esac
command -v clang-format >/dev/null ||
  { echo "format.sh: clang-format is missing (scripts/setup.sh installs it)" >&2; exit 2; }
version=$(clang-format --version | sed -n 's/.*clang-format version \([0-9]*\)\..*/\1/p')
[ "$version" = 14 ] ||
  { echo "format.sh: clang-format ${version:-of unknown version} is not 14, Debian 12's" >&2; exit 2; }

cd "$top"
differ=0
while IFS= read -r -d '' file; do
  if ! clang-format --style=file "$file" | cmp -s - "$file"; then
    differ=$((differ + 1))
    if [ -n "$check" ]; then echo "$file"; else clang-format --style=file -i "$file"; fi
  fi
done < <(git ls-files -z -- '*.c' '*.cpp' '*.h')
if [ -n "$check" ] && [ $differ -gt 0 ]; then
  echo "format.sh: $differ files differ from .clang-format (scripts/format.sh rewrites them)" >&2
  exit 1
fi
if [ -n "$check" ]; then
  echo "format.sh: every C and C++ source is laid out as .clang-format says"
else
  echo "format.sh: $differ files rewritten"
fi
