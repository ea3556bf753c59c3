#!/usr/bin/env bash
# The toolchain's emulator: runs a Windows program under Wine quietly and without waiting for
# Wine's add-on installers. WINEDLLOVERRIDES from the caller is extended, not lost.
# Without WINEPREFIX, the prefix is the one of the build tree the command runs in: the first
# folder above the current one that holds a CMakeCache.txt, its wineprefix/.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/wine-session.sh"
source "$(dirname "${BASH_SOURCE[0]}")/pe-machine.sh"
if [ -z "${WINEPREFIX:-}" ]; then
  tree=$PWD
  while [ "$tree" != / ] && [ ! -e "$tree/CMakeCache.txt" ]; do tree=$(dirname "$tree"); done
  [ -e "$tree/CMakeCache.txt" ] || {
    echo "wine-run.sh: not inside a build tree; set WINEPREFIX" >&2
    exit 2
  }
  export WINEPREFIX=$tree/wineprefix
fi
# Quiet, but for the memory manager's errors: a program whose start fails there (an address
# already taken) would otherwise end with status 1 and print nothing at all. Those lines come
# only with such a failure, so output that tests read exactly stays as it was.
export WINEDEBUG=${WINEDEBUG:--all,err+virtual}
# Wine turns Unix paths (the prefix, the program, its arguments) into Windows ones in the
# locale's character set: in a locale that is not installed, or not UTF-8, a path with a letter
# beyond ASCII comes out garbled and the program cannot start. C.UTF-8 is always there.
export LC_ALL=C.UTF-8
export WINEDLLOVERRIDES="mscoree,mshtml=${WINEDLLOVERRIDES:+;$WINEDLLOVERRIDES}"
# The wineserver holds a descriptor for every file any program of its prefix has open, and a
# login's soft limit (1024 on Debian) is too few for the .NET SDK's compiler with other programs
# beside it ("Too many open files"): the soft limit is raised to the hard one, for the server this
# starts and its programs.
ulimit -Sn "$(ulimit -Hn)" 2>/dev/null || true

# A prefix is made once, completely, before any program runs in it, under a lock of its own
# beside it. A program that starts in a prefix still being made can leave it unable to load
# 32-bit programs ("could not load kernel32.dll"), so no program runs in one before its marker
# exists. Its marker names the Wine that made it (wine_identity): after an update of Wine the
# prefix is made anew.
#
# Every prefix of a checkout is a copy of one that wineboot made: build/wine-template beside the
# trees (a link there is followed: a copy of the sources may share its original's). Debian's
# Wine puts copies of its Windows images, 1.2 GB of DLLs, programs and code pages, into each
# prefix: in a copy those are hard links to the template's, so they are on disk once. Nothing
# rewrites them in place (install-standin.sh renames its DLL into place) and no program runs in
# the template. Every other file is copied: Wine writes some in place, the registry among them,
# which wineserver saves into the file itself, through every link, once it has more than one.
# Where links cannot be made (another file system), wineboot makes the prefix itself. A prefix or
# template whose making failed is removed, with what Wine said, so that the next run starts anew.
template=$(readlink -f "$(dirname "${BASH_SOURCE[0]}")/../../build/wine-template")

# wine_identity: which Wine is installed, as its programs' paths, times and sizes.
wine_identity() {
  stat -Lc '%n %Y %s' "$(command -v wine)" "$(command -v wineserver)"
}

# made FOLDER: FOLDER holds a prefix that this Wine made completely.
made() {
  [ "$(cat "$1/.vitrine-prefix-ready" 2>/dev/null)" = "$identity" ]
}

# boot FOLDER: wineboot makes a prefix in FOLDER, anew, and its session is waited out; exits 125,
# with what Wine said, on failure.
boot() {
  local log status=0
  log=$(mktemp)
  rm -rf "$1"
  { WINEPREFIX=$1 "${wine_fixed_layout[@]}" wine wineboot --init &&
    WINEPREFIX=$1 timeout 120 wineserver -w; } >"$log" 2>&1 8>&- 9>&- || status=$?
  if [ $status -ne 0 ]; then
    echo "wine-run.sh: making the Wine prefix $1 failed (status $status); Wine said:" >&2
    sed 's/^/    /' "$log" >&2
    rm -rf "$log" "$1"
    exit 125
  fi
  rm -f "$log"
  echo "$identity" >"$1/.vitrine-prefix-ready"
}

# make_template: the template, made once for this Wine.
make_template() {
  made "$template" && return 0
  mkdir -p "$(dirname "$template")"
  exec 9>>"$template.making"
  flock 9
  made "$template" || boot "$template"
  exec 9>&-
}

# unlink_all_but_images FOLDER: every file of FOLDER but the Windows images and code pages
# becomes a copy of its own in place of a hard link.
unlink_all_but_images() {
  find "$1" -type f -links +1 ! \( -iname '*.dll' -o -iname '*.exe' -o -iname '*.drv' \
    -o -iname '*.sys' -o -iname '*.ocx' -o -iname '*.cpl' -o -iname '*.acm' -o -iname '*.nls' \) \
    -exec sh -c 'for file; do cp -p -- "$file" "$file.copy" && mv -f -- "$file.copy" "$file" ||
      exit 1; done' sh {} +
}

make_prefix() {
  identity=$(wine_identity)
  made "$WINEPREFIX" && return 0
  mkdir -p "$(dirname "$WINEPREFIX")"
  exec 8>>"$WINEPREFIX.making"
  flock 8
  if ! made "$WINEPREFIX"; then
    # Another Wine's prefix, or one whose making was cut short: its session ended, then removed.
    if [ -e "$WINEPREFIX" ]; then
      timeout 60 wineserver -k 8>&- 2>/dev/null || true
      rm -rf "$WINEPREFIX"
    fi
    make_template
    if cp -al "$template" "$WINEPREFIX" 2>/dev/null && unlink_all_but_images "$WINEPREFIX"; then
      echo "$identity" >"$WINEPREFIX/.vitrine-prefix-ready"
    else
      boot "$WINEPREFIX"
    fi
  fi
  exec 8>&-
}
make_prefix
case "${1:-}" in
  # Only that: making the prefix, for whoever installs into it before a program runs.
  --make-prefix) exit 0 ;;
  # A session held from here to --end-session (wine-session.sh), for the tests' fixtures and
  # the tests whose programs follow each other: no program then starts in a session that is
  # ending.
  --hold-session)
    wine_session_hold
    exit
    ;;
  --end-session)
    wine_session_end
    exit
    ;;
esac
# A 64-bit program runs under the 64-bit loader itself: `wine` would have a 32-bit start.exe
# start it in another process, which a signal sent to this one would not reach.
loader=wine
if [ -f "$1" ] && [ -x /usr/lib/wine/wine64 ]; then
  [ "$(pe_machine "$1")" != 8664 ] || loader=/usr/lib/wine/wine64
fi
# setarch execs the loader in this process, so a signal sent to it still reaches the program.
exec "${wine_fixed_layout[@]}" "$loader" "$@"
