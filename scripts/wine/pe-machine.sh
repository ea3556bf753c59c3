# shellcheck shell=bash
# Sourced, not run: the machine a Windows program or DLL is built for. Works under `set -e`,
# `set -u` and without them.

# pe_machine FILE
# Prints the PE header's machine field of FILE as four hex digits (8664 for x64, 014c for x86),
# read from the offset at 0x3c; prints nothing for a file too short to hold one.
pe_machine() {
  local header
  header=$(od -An -tu4 -j60 -N4 -- "$1" 2>/dev/null | tr -d ' ')
  [[ -n $header ]] || return 0
  od -An -tx2 -j$((header + 4)) -N2 -- "$1" 2>/dev/null | tr -d ' '
}
