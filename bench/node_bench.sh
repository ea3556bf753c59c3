#!/usr/bin/env bash
# The Node.js package against the C host on the stand-in at 1080p and 4K: vitrine-host-loop and
# node_bench.js take turns, ROUNDS times (short rounds: the load of a shared machine drifts), then
# per size the medians of the rounds' medians and p10s are set side by side, and the median of
# the rounds' ratios (each round's package median over the C host's just before it).
#   node_bench.sh BUILD-TREE WINE-RUNNER NODE.EXE [ROUNDS] [REPETITIONS]
# NODE_PATH names the Node.js modules (koffi).
set -euo pipefail
tree=$1 runner=$2 node_exe=$3 rounds=${4:-15} repetitions=${5:-60}
: "${NODE_PATH:?node_bench.sh: NODE_PATH must name the Node.js modules}"
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
sizes=(1920x1080 3840x2160)
log=$(mktemp)
trap 'rm -f "$log"' EXIT
cd "$tree/tests"
export WINEDLLOVERRIDES=d3d11=n NODE_PATH
# Node.js starts only on a Windows 10 (tests/node/CMakeLists.txt sets the same).
"$runner" reg add 'HKCU\Software\Wine\AppDefaults\node.exe' /v Version /d win10 /f >/dev/null
for _ in $(seq "$rounds"); do
  "$runner" ./vitrine-host-loop.exe "$repetitions" "${sizes[@]}" | tee -a "$log"
  bash "$here/../tests/node/run.sh" "$runner" "$node_exe" "Z:$here/node_bench.js" "Z:$tree/tests/d3d11.dll" \
    "Z:$tree/node-package" "$repetitions" "${sizes[@]}" | tee -a "$log"
done
python3 - "$log" <<'PY'
import statistics, sys
rounds = {}
for line in open(sys.argv[1]):
    words = line.split()
    if words and words[0] in ("host", "node"):
        rounds.setdefault((words[0], words[1]), []).append((float(words[2]), float(words[3])))
    elif words and words[0] == "lag":
        # sync MAX P99 MEDIAN (N ticks) async ... idle ...: the three figures of each
        rounds.setdefault(("lag", words[1]), []).append([float(words[i]) for i in (3, 4, 5, 9, 10, 11, 15, 16, 17)])
    elif words and words[0] == "share":
        rounds.setdefault((words[0], words[1]), []).append((float(words[3]), float(words[5])))
for size in sorted({size for kind, size in rounds if kind == "host"}):
    host, node = rounds["host", size], rounds["node", size]
    median = [statistics.median(r[0] for r in kind) for kind in (host, node)]
    p10 = [statistics.median(r[1] for r in kind) for kind in (host, node)]
    ratio = statistics.median(n[0] / h[0] for h, n in zip(host, node))
    print(f"{size}: median C host {median[0]:.0f} us, package {median[1]:.0f} us ({100 * (median[1] / median[0] - 1):+.1f} %);"
          f" p10 {p10[0]:.0f} / {p10[1]:.0f} us ({100 * (p10[1] / p10[0] - 1):+.1f} %);"
          f" per-round ratio {100 * (ratio - 1):+.1f} % over {len(host)} rounds")
    share = [statistics.median(r[0] for r in rounds["share", size]),
             statistics.median(r[1] for r in rounds["share", size])]
    print(f"{size}: in one process, DXGI_Capture through koffi {share[0]:.0f} us, package capture() {share[1]:.0f} us"
          f" ({100 * (share[1] / share[0] - 1):+.1f} %)")
    lag = [statistics.median(column) for column in zip(*rounds["lag", size])]
    print(f"{size}: 1 ms timer late by (max/p99/median ms, median over rounds) capture() {lag[0]:.1f}/{lag[1]:.1f}/{lag[2]:.2f},"
          f" captureAsync() {lag[3]:.1f}/{lag[4]:.1f}/{lag[5]:.2f}, nothing running {lag[6]:.1f}/{lag[7]:.1f}/{lag[8]:.2f}")
PY
