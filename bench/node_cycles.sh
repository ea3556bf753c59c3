#!/usr/bin/env bash
# The Node.js package's working set over CYCLES open()/capture()/close() cycles (node_cycles.js),
# each capturing a frame, on a two-monitor Xvfb: first on the stand-in of the prefix's system
# folder in screen mode (d3d11=n: the X screen's pixels, a frame of the monitor's size per
# duplication), then on Wine's own Direct3D 11 (d3d11=b: a real device and textures) with the
# duplication provider installed from PROVIDER-DLL (tests/node's vitrine_provider.dll).
#   node_cycles.sh BUILD-TREE WINE-RUNNER NODE.EXE PROVIDER-DLL [CYCLES]
# WINEPREFIX names the tree's prefix; VITRINE_LINUX_LIBDIR Mesa's libraries for Wine's Direct3D;
# NODE_PATH the Node.js modules (koffi).
set -euo pipefail
tree=$1 runner=$2 node_exe=$3 provider=$4 cycles=${5:-500}
: "${NODE_PATH:?node_cycles.sh: NODE_PATH must name the Node.js modules}"
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
run=$here/../tests/node/run.sh
"$here/../scripts/wine/install-standin.sh" "$runner" "$tree/tests/d3d11.dll"
# Node.js starts only on a Windows 10 (tests/node/CMakeLists.txt sets the same).
"$runner" reg add 'HKCU\Software\Wine\AppDefaults\node.exe' /v Version /d win10 /f >/dev/null
cycles_on_xvfb() {
  bash "$here/../scripts/wine/run-on-xvfb.sh" "$run" "$runner" "$node_exe" --expose-gc "Z:$here/node_cycles.js" \
    "Z:$tree/node-package" "$cycles"
}
echo "stand-in, screen mode:"
WINEDLLOVERRIDES=d3d11=n VITRINE_STANDIN_SCREEN=1 cycles_on_xvfb
echo "Wine's own Direct3D 11, the provider's duplication:"
WINEDLLOVERRIDES=d3d11,dxgi=b VITRINE_PROVIDER="Z:$provider" cycles_on_xvfb
