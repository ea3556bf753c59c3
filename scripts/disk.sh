# shellcheck shell=bash
# Sourced, not run: the disk the scripts need at their peak, stated once, and the check each makes
# at its start, so that a full disk stops a run at once, with the figure, rather than halfway
# (Wine failing to make a prefix, say). The figures are peaks measured on Debian 12 and 13,
# rounded up (docs/building.md says how).

# shellcheck disable=SC2034 # read by the scripts that source this file
{
  disk_grab=4          # scripts/grab.sh: both trees built, Windows .NET and the Wine prefix template
  disk_tests=6         # scripts/test.sh: that, and every test's trees and prefixes while they run
  disk_fresh_debian=12 # scripts/fresh-debian.sh: a minimal Debian with its packages, and the above
}

# disk_needed GIB WHAT FOLDER [BUILT]: 0 when FOLDER's file system has GIB GiB free, less what the
# folder BUILT (the build trees of an earlier run) holds already; otherwise says so, for WHAT,
# with what is free, and returns 1.
disk_needed() {
  local needed=$1 what=$2 folder=$3 built=${4:-} free held=0
  while [ ! -d "$folder" ]; do folder=$(dirname "$folder"); done
  free=$(df -P -k "$folder" | awk 'NR == 2 {print $4}')
  [ -z "$built" ] || [ ! -d "$built" ] || held=$(du -s -k "$built" 2>/dev/null | cut -f1)
  ((free + held >= needed * 1048576)) && return 0
  echo "$what needs $needed GiB free in $folder at its peak$([ "$held" -eq 0 ] ||
    echo ", $((held / 1048576)) GiB of which its earlier run holds"); $((free / 1048576)) GiB are." \
    "Free some space and run it again." >&2
  return 1
}
