#!/usr/bin/env bash
# Puts stand-in builds (d3d11.dll, and the dxgi.dll that forwards its factory to it) where a
# program that loads Vitrine.dll with its dependencies from System32 only finds them: the system
# folder of WINEPREFIX for each DLL's architecture (system32 for 64-bit; syswow64 for 32-bit in a
# 64-bit prefix, system32 in a 32-bit one), under the DLL's own name. It replaces Wine's
# placeholder there; WINEDLLOVERRIDES=d3d11,dxgi=n then loads the stand-in, d3d11,dxgi=b Wine's
# own. Creates the prefix first if it does not exist yet.
#
#   WINEPREFIX=... scripts/wine/install-standin.sh WINE-RUN DLL...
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
  name=$(basename -- "$dll")
  cp -- "$dll" "$folder/$name.new"
  mv -f -- "$folder/$name.new" "$folder/$name"
done
