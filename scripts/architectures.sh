# shellcheck shell=bash
# The two architectures and their build trees, for the scripts that act on both (sourced, with
# $top set to the repository). Each tree sits in build/<architecture>/ (build/x86, build/x64),
# configured with its toolchain file; a script that builds elsewhere (package.sh:
# build/release/<architecture>) names its own folder.

architectures=(x86 x64)

# The parallel jobs of each tree's build and test run, both trees running at once: JOBS=N, or
# one per processor.
jobs=${JOBS:-$(nproc)}
if ! [[ $jobs =~ ^[1-9][0-9]*$ ]]; then
  echo "JOBS=$jobs: give a whole number of parallel jobs, 1 or more" >&2
  exit 2
fi

# toolchain_file ARCH: the toolchain file of that architecture's trees.
# shellcheck disable=SC2154 # $top is the sourcing script's
toolchain_file() {
  case $1 in
    x86) echo "$top/cmake/mingw-i686.cmake" ;;
    x64) echo "$top/cmake/mingw-x86_64.cmake" ;;
    *)
      echo "architectures.sh: no architecture $1" >&2
      return 1
      ;;
  esac
}

# each_architecture WHAT COMMAND [ARGUMENTS...]: runs `COMMAND ARCH ARGUMENTS...` for every
# architecture at once, each line it writes marked [ARCH]; once all have ended, says for each in
# turn whether WHAT passed or failed. Returns 0 when all passed, 1 otherwise.
each_architecture() {
  local what=$1 command=$2 arch status=0
  shift 2
  local -A pid=()
  for arch in "${architectures[@]}"; do
    (
      set -o pipefail
      "$command" "$arch" "$@" 2>&1 | sed -u "s/^/[$arch] /"
    ) &
    pid[$arch]=$!
  done
  for arch in "${architectures[@]}"; do
    if wait "${pid[$arch]}"; then
      echo "[$arch] $what: passed"
    else
      echo "[$arch] $what: FAILED" >&2
      status=1
    fi
  done
  return $status
}
