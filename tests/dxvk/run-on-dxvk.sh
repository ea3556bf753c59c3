#!/usr/bin/env bash
# Runs a command on DXVK's Direct3D 11 (over Vulkan, on Mesa's lavapipe) in the dxvk layer's own
# Wine prefix, and says which d3d11 served it: DXVK's version line, which DXVK itself prints as
# its first device is made. A run that DXVK did not serve fails, whatever its status.
#   run-on-dxvk.sh ARCH DXVK-FOLDER WINE-RUNNER COMMAND [ARGUMENTS...]
# ARCH is the tree's (x86 or x64), DXVK-FOLDER where Debian puts DXVK's DLLs of that architecture.
# WINEPREFIX names the layer's prefix: a copy of the template, with DXVK's d3d11.dll and dxgi.dll
# put in its system folder; no other prefix gets them.
# Exits 77, ctest's skip, where DXVK is not installed: scripts/setup.sh installs it where the
# release's contrib has DXVK 2.6 or later (Debian 13 on), and not on Debian 12.
set -euo pipefail
arch=$1 dxvk=$2 wine_run=$3
shift 3
: "${WINEPREFIX:?run-on-dxvk.sh: set WINEPREFIX to the prefix of the layer}"
if [[ ! -e $dxvk/d3d11.dll.so || ! -e $dxvk/dxgi.dll.so ]]; then
  release=$(. /etc/os-release && echo "${PRETTY_NAME:-this system}")
  echo "NOT RUN: DXVK is not installed ($dxvk/d3d11.dll.so is missing): scripts/setup.sh" \
    "installs DXVK 2.6 or later from Debian's contrib where the release has it (Debian 13 on)," \
    "and $release has not"
  exit 77
fi

# DXVK's DLLs in the system folder of the tree's architecture (syswow64 for 32-bit ones in a
# 64-bit prefix), each a link renamed into place over the template's hard link, which stays
# Wine's: the template and every other prefix keep Wine's own d3d11.
"$wine_run" --make-prefix
windows=$WINEPREFIX/drive_c/windows
folder=$windows/system32
[[ $arch == x64 || ! -d $windows/syswow64 ]] || folder=$windows/syswow64
for dll in d3d11 dxgi; do
  if [[ $(readlink "$folder/$dll.dll") != "$dxvk/$dll.dll.so" ]]; then
    ln -sfn "$dxvk/$dll.dll.so" "$folder/$dll.dll.new"
    mv -fT "$folder/$dll.dll.new" "$folder/$dll.dll"
  fi
done

# DXVK's, native, in place of Wine's builtin ones. No debugger: a crash that Wine's winedbg
# would catch has been seen to hang there (a division by zero in DXVK's dxgi), and then the test
# would wait for ctest's limit; without it the process ends. DXVK logs to stderr only (no log
# files in the current folder), at its info level, which holds the version line.
export WINEDLLOVERRIDES="d3d11,dxgi=n;winedbg.exe=d" DXVK_LOG_PATH=none DXVK_LOG_LEVEL=info
log=$(mktemp)
trap 'rm -f "$log"' EXIT
status=0
"$@" >"$log" 2>&1 || status=$?
# DXVK's info lines (its adapter, extensions and features, some hundred per device) are left out
# but for the version and build; everything else the command printed is shown as it came.
grep -v '^info: ' "$log" || true
served=$(sed -nE 's/^info: +(DXVK: [0-9][^ ]*)$/\1/p' "$log" | sort -u | paste -sd ' ')
build=$(sed -nE 's/^info: +Build: (.*)$/\1/p' "$log" | sort -u | paste -sd ' ')
if [[ -z $served ]]; then
  echo "FAIL DXVK did not serve this run: it printed no version line (was Wine's d3d11 loaded?)"
  exit 1
fi
echo "served by $served (build $build)"
exit "$status"
