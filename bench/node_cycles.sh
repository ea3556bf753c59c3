#!/usr/bin/env bash
# The Node.js package's working set over CYCLES open()/capture()/close() cycles (node_cycles.js),
# first on the stand-in of the prefix's system folder (d3d11=n, its made-up monitor), then on
# Wine's own Direct3D 11 on a two-monitor Xvfb (d3d11=b: a real device, captures -2).
#   node_cycles.sh BUILD-TREE WINE-RUNNER NODE.EXE [CYCLES]
# WINEPREFIX names the tree's prefix; VITRINE_LINUX_LIBDIR Mesa's libraries for Wine's Direct3D;
# NODE_PATH the Node.js modules (koffi).
set -euo pipefail
tree=$1 runner=$2 node_exe=$3 cycles=${4:-200}
: "${NODE_PATH:?node_cycles.sh: NODE_PATH must name the Node.js modules}"
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
run=$here/../tests/node/run.sh
"$here/../scripts/wine/install-standin.sh" "$runner" "$tree/tests/d3d11.dll"
# Node.js starts only on a Windows 10 (tests/node/CMakeLists.txt sets the same).
"$runner" reg add 'HKCU\Software\Wine\AppDefaults\node.exe' /v Version /d win10 /f >/dev/null
echo "stand-in:"
WINEDLLOVERRIDES=d3d11=n VITRINE_STANDIN_HOST=1 \
  bash "$run" "$runner" "$node_exe" --expose-gc "Z:$here/node_cycles.js" "Z:$tree/node-package" "$cycles"
echo "Wine's own Direct3D 11:"
WINEDLLOVERRIDES=d3d11,dxgi=b \
  bash "$here/../scripts/wine/run-on-xvfb.sh" "$run" "$runner" "$node_exe" --expose-gc "Z:$here/node_cycles.js" \
  "Z:$tree/node-package" "$cycles"
