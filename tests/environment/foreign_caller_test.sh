#!/usr/bin/env bash
# A caller whose shell has settings of its own: the sources copied to a path with a space and a
# letter beyond ASCII ("my projects/vitrïne"), configured, built and tested there with WINEPREFIX
# naming a prefix of the caller's, WINEDLLOVERRIDES, WINEDEBUG, WINEARCH, WINELOADER and
# WINESERVER set to what would break the tests, DISPLAY naming a live X server of the caller's,
# LANG a Turkish locale (installed or not), TZ far from UTC and umask 077. Every test of the
# tree but the release package's (which copies the sources twice itself) and this one must pass
# there, the caller's prefix must stay byte for byte as it was, and a prefix the caller named
# but does not have must not be made.
#
# Arguments: the source folder, the tree's toolchain file, its architecture (x86 or x64).
set -uo pipefail
source_dir=$1 toolchain=$2 arch=$3
source "$source_dir/tests/checks.sh"
source "$source_dir/scripts/wine/xvfb.sh"
scratch=$(mktemp -d)
copy="$scratch/my projects/vitrïne"
cleanup() {
  xvfb_stop
  rm -rf "$scratch"
}
trap cleanup EXIT

# The sources as a clone has them; Node.js and its modules (scripts/setup-node.sh), .NET
# (scripts/setup-dotnet.sh) and the Wine prefix template (which the copy's prefixes are then made
# of, as the original's are) are not copied but linked: only their own path, not the copy's,
# holds them.
mkdir -p "$copy/build"
tar -C "$source_dir" --exclude=./build --exclude=./dist --exclude=./.git -cf - . |
  tar -C "$copy" -xf -
ln -s "$source_dir/build/node" "$copy/build/node"
ln -s "$source_dir/build/wine-template" "$copy/build/wine-template"
ln -s "$source_dir/build/dotnet" "$copy/build/dotnet"

# The caller's prefix: made by hand, as the caller's own files would be, and listed with every
# file's size, mode, time and content.
prefix=$scratch/caller-prefix
mkdir -p "$prefix/drive_c/users"
echo "the caller's registry" >"$prefix/system.reg"
listing() { (cd "$1" && find . -printf '%p %s %m %T@\n' | sort && find . -type f -exec sha256sum {} + | sort); }
before=$(listing "$prefix")
absent=$scratch/caller-absent-prefix

# A live display of the caller's, which no test may use.
xvfb_start -screen 0 640x480x24 -nolisten tcp || {
  fail "the caller's X server"
  checks_done
  exit
}
caller=(LANG=tr_TR.UTF-8 LC_ALL= TZ=Pacific/Kiritimati DISPLAY="$DISPLAY"
  WINEDLLOVERRIDES=d3d11=n WINEDEBUG=warn+all WINEARCH=win32
  WINELOADER=/nonexistent/wine WINESERVER=/nonexistent/wineserver)

tree="$copy/build/$arch"
# The copy's own toolchain file, so that its tests run Wine through the copy's runner.
copy_toolchain=$copy/${toolchain#"$source_dir"/}
left_out='^(release_package|environment_foreign_caller)$'
# as_caller PREFIX COMMAND...: COMMAND with the caller's settings, WINEPREFIX=PREFIX, umask 077.
as_caller() {
  local named=$1
  shift
  (umask 077 && exec env "${caller[@]}" WINEPREFIX="$named" "$@")
}
if as_caller "$absent" cmake -S "$copy" -B "$tree" -DCMAKE_TOOLCHAIN_FILE="$copy_toolchain" >"$scratch/build.log" 2>&1 &&
  as_caller "$absent" cmake --build "$tree" -j "$(nproc)" >>"$scratch/build.log" 2>&1; then
  pass "configured and built in '$copy'"
  if (cd "$tree" && as_caller "$prefix" ctest --output-on-failure -j "$(nproc)" -E "$left_out"); then
    pass "every test there"
  else
    fail "every test there"
  fi
else
  fail "configuring and building in '$copy'"
  tail -n 40 "$scratch/build.log"
fi
check "the caller's prefix is as it was" test "$before" = "$(listing "$prefix")"
check "the prefix the caller named but has not is not made" test ! -e "$absent"
checks_done
