#!/usr/bin/env bash
# Puts stand-in d3d11.dll builds where a program that loads Vitrine.dll with its dependencies
# from System32 only finds them: the system folder of WINEPREFIX for each DLL's architecture
# (system32 for 64-bit; syswow64 for 32-bit in a 64-bit prefix, system32 in a 32-bit one). It
# replaces Wine's placeholder there; WINEDLLOVERRIDES=d3d11=n then loads the stand-in, d3d11=b
# Wine's own. Creates the prefix first if it does not exist yet.
#
#   WINEPREFIX=... scripts/wine/install-standin.sh WINE-RUN D3D11.DLL...
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/pe-machine.sh"
wine_run=$1
shift
: "${WINEPREFIX:?install-standin.sh: set WINEPREFIX}"
"$wine_run" --make-prefix
windows=$WINEPREFIX/drive_c/windows
for dll in "$@"; do
  machine=$(pe_machine "$dll")
  case $machine in
    8664) folder=$windows/system32 ;;
    014c) if [ -d "$windows/syswow64" ]; then folder=$windows/syswow64; else folder=$windows/system32; fi ;;
    *)
      echo "install-standin.sh: $dll is not an x86 or x64 DLL (machine $machine)" >&2
      exit 1
      ;;
  esac
  # A rename, so that a program of the prefix never maps a half-written file.
  cp -- "$dll" "$folder/d3d11.dll.new"
  mv -f -- "$folder/d3d11.dll.new" "$folder/d3d11.dll"
done
