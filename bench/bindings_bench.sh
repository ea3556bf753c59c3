#!/usr/bin/env bash
# The Go and .NET packages against the C host on the stand-in at 1080p and 4K: vitrine-host-loop,
# vitrine-go-bench and vitrine-dotnet-bench take turns, ROUNDS times (short rounds: the load of a
# shared machine drifts), then per size the medians of the rounds' medians and p10s are set side
# by side, each package's also as the median of the rounds' ratios to the C host's just before;
# each package with its buffer reused (the default) and with a frame's pixels of its own per call.
#   bindings_bench.sh BUILD-TREE WINE-RUNNER DOTNET-DIR GOARCH [ROUNDS] [REPETITIONS]
# Go's settings (VITRINE_GO_ENV) come from the caller.
set -euo pipefail
tree=$1 runner=$2 dotnet_dir=$3 goarch=$4 rounds=${5:-15} repetitions=${6:-60}
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
top=$(cd "$here/.." && pwd)
arch=x64
[ "$goarch" = amd64 ] || arch=x86
sizes=(1920x1080 3840x2160)
work=$tree/bench-bindings
log=$(mktemp)
trap 'rm -f "$log"' EXIT
windows() { echo "Z:${1//\//\\}"; }

rm -rf "$work"
mkdir -p "$work/src/bench" "$work/src/bindings"
(cd "$here/go" && GOOS=windows GOARCH=$goarch go build -o "$work/vitrine-go-bench.exe" .)
cp -r "$here/dotnet" "$work/src/bench/"
cp -r "$top/bindings/dotnet" "$work/src/bindings/"
cp "$top/LICENSE" "$top/tests/dotnet/NuGet.Config" "$work/src/"
dotnet=(bash "$top/scripts/wine/dotnet.sh" "$runner" "$dotnet_dir" "$tree/dotnet")
(cd "$work/src/bench/dotnet" &&
  "${dotnet[@]}" sdk build -c Release -nodeReuse:false -p:UseSharedCompilation=false >"$work/build.log")
bench_dll=$work/src/bench/dotnet/bin/Release/netcoreapp2.2/Bench.dll

cd "$tree/tests"
export WINEDLLOVERRIDES=d3d11=n
arguments=("$(windows "$tree/tests/d3d11.dll")" "$(windows "$tree/version2/Vitrine.dll")"
"$(windows "$work/scratch")" "$repetitions" "${sizes[@]}")
for _ in $(seq "$rounds"); do
  "$runner" ./vitrine-host-loop.exe "$repetitions" "${sizes[@]}" | tee -a "$log"
  "$runner" "$work/vitrine-go-bench.exe" "${arguments[@]}" | tee -a "$log"
  "${dotnet[@]}" "$arch" "$(windows "$bench_dll")" "${arguments[@]}" | tee -a "$log"
done
python3 - "$log" <<'PY'
import statistics, sys
rounds = {}
for line in open(sys.argv[1]):
    words = line.split()
    if words and words[0] in ("host", "go", "go-own", "dotnet", "dotnet-own"):
        rounds.setdefault((words[0], words[1]), []).append((float(words[2]), float(words[3])))
for size in sorted({size for kind, size in rounds if kind == "host"}):
    host = rounds["host", size]
    figures = [f"C host median {statistics.median(r[0] for r in host):.0f} us, p10 {statistics.median(r[1] for r in host):.0f} us"]
    for kind in ("go", "go-own", "dotnet", "dotnet-own"):
        package = rounds[kind, size]
        median = statistics.median(r[0] for r in package)
        ratio = statistics.median(p[0] / h[0] for h, p in zip(host, package))
        figures.append(f"{kind} median {median:.0f} us, p10 {statistics.median(r[1] for r in package):.0f} us"
                       f" (per-round ratio {100 * (ratio - 1):+.1f} %)")
    print(f"{size}: " + "; ".join(figures) + f"; {len(host)} rounds")
PY
