#!/usr/bin/env bash
# The Node.js package against the C host on the stand-in at 1080p and 4K: vitrine-host-loop and
# node_bench.js take turns, ROUNDS times, then the medians are set side by side.
#   node_bench.sh BUILD-TREE WINE-RUNNER NODE.EXE [ROUNDS] [REPETITIONS]
set -euo pipefail
tree=$1 runner=$2 node_exe=$3 rounds=${4:-3} repetitions=${5:-200}
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
sizes=(1920x1080 3840x2160)
log=$(mktemp)
trap 'rm -f "$log"' EXIT
cd "$tree/tests"
export WINEDLLOVERRIDES=d3d11=n NODE_PATH=$here/../build/node/node_modules
# Node.js starts only on a Windows 10 (tests/node/CMakeLists.txt sets the same).
"$runner" reg add 'HKCU\Software\Wine\AppDefaults\node.exe' /v Version /d win10 /f >/dev/null
for round in $(seq "$rounds"); do
  "$runner" ./vitrine-host-loop.exe "$repetitions" "${sizes[@]}" | tee -a "$log"
  bash "$here/../tests/node/run.sh" "$runner" "$node_exe" "Z:$here/node_bench.js" "Z:$tree/tests/d3d11.dll" \
    "Z:$tree/node-package" "$repetitions" "${sizes[@]}" | tee -a "$log"
done
# Per size: the median of each round's medians, and the package's over the C host's.
python3 - "$log" <<'PY'
import statistics, sys
medians = {}
for line in open(sys.argv[1]):
    words = line.split()
    if words and words[0] in ("host", "node"):
        medians.setdefault((words[0], words[1]), []).append(float(words[2]))
for size in sorted({size for _, size in medians}):
    host, node = (statistics.median(medians[kind, size]) for kind in ("host", "node"))
    print(f"{size}: C host {host:.1f} us, package capture() {node:.1f} us per frame: {100 * (node / host - 1):+.1f} %")
PY
