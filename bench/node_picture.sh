#!/usr/bin/env bash
# The Node.js package's PNG screenshot against a plain zlib baseline, and its frames() CPU time
# per frame, on the stand-in at 1080p and 4K (node_picture.js), ROUNDS times.
#   node_picture.sh BUILD-TREE WINE-RUNNER NODE.EXE [ROUNDS] [REPETITIONS] [FRAMES]
# NODE_PATH names the Node.js modules (koffi).
set -euo pipefail
tree=$1 runner=$2 node_exe=$3 rounds=${4:-3} repetitions=${5:-9} frames=${6:-300}
: "${NODE_PATH:?node_picture.sh: NODE_PATH must name the Node.js modules}"
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
cd "$tree/tests"
export WINEDLLOVERRIDES=d3d11=n NODE_PATH
# Node.js starts only on a Windows 10 (tests/node/CMakeLists.txt sets the same).
"$runner" reg add 'HKCU\Software\Wine\AppDefaults\node.exe' /v Version /d win10 /f >/dev/null
for _ in $(seq "$rounds"); do
  bash "$here/../tests/node/run.sh" "$runner" "$node_exe" "Z:$here/node_picture.js" "Z:$tree/tests/d3d11.dll" \
    "Z:$tree/node-package" "$repetitions" "$frames" 1920x1080 3840x2160
done
