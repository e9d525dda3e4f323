#!/usr/bin/env bash
# The whole benchmark: builds cifsplit, the floor and the chain benchmark in
# Release, times cifsplit against the floor at each size (MB, default 100 1000),
# runs the chain benchmark, then profiles with callgrind and perf.
#
# Usage: bench/run.sh [--rev REV] [--no-micro] [--no-profile] [MB ...]
#   --rev REV   measure the product as committed at REV (e.g. HEAD), built from
#               an export of it, so that uncommitted edits in the tree stay out
# Environment: BENCH_RUNS (timed runs of each program per size, default 5).
# Everything it makes stays under build-bench/ (inputs and outputs are removed).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build-bench
export CIFSPLIT_CORPUS_DIR=${CIFSPLIT_CORPUS_DIR:-$(cd "$root/.." && pwd)/shared/corpus}
micro=1
profile=1
rev=
sizes=()
while [ $# -gt 0 ]; do
  case $1 in
    --no-micro) micro=0 ;;
    --no-profile) profile=0 ;;
    --rev) rev=$2; shift ;;
    *) sizes+=("$1") ;;
  esac
  shift
done

src=$root
if [ -n "$rev" ]; then
  # The product at REV, with this tree's bench/ beside it.
  src=$build/src
  rm -rf "$src" && mkdir -p "$src"
  git -C "$root" archive "$rev" | tar -x -C "$src"
  rm -rf "$src/bench" && cp -r "$root/bench" "$src/bench"
  build=$build/rev
  echo "product at $(git -C "$root" rev-parse --short "$rev")"
else
  echo "product: working tree at $(git -C "$root" rev-parse --short HEAD)$(git -C "$root" diff --quiet HEAD -- splitter rules main.cpp CMakeLists.txt || echo ', with uncommitted changes')"
fi

# The tests are left out: the benchmark does not depend on them building.
cmake -S "$src" -B "$build" -DCMAKE_BUILD_TYPE=Release -DCIFSPLIT_BENCH=ON -DBUILD_TESTING=OFF \
  -DCIFSPLIT_CORPUS_DIR="$CIFSPLIT_CORPUS_DIR" >/dev/null
cmake --build "$build" -j "$(nproc)" --target cifsplit floor chain_bench >/dev/null

echo "cpu: $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ *//'), nproc $(nproc)"
df -h "$build" | tail -1 | awk '{print "disk free before: " $4}'

python3 "$root/bench/compare.py" "$build" "${sizes[@]}"

if [ "$micro" = 1 ]; then
  echo
  echo "== chain alone on the corpus in memory (per_line is the time per input line)"
  "$build/bench/chain_bench" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true \
    --benchmark_counters_tabular=true 2>&1 | grep -E 'Benchmark|median|---'
fi

if [ "$profile" = 1 ]; then
  # The same Release code with line tables, so that inlined rules keep their sources.
  cmake -S "$src" -B "$build/prof" -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS=-g -DCIFSPLIT_BENCH=ON \
    -DBUILD_TESTING=OFF -DCIFSPLIT_CORPUS_DIR="$CIFSPLIT_CORPUS_DIR" >/dev/null
  cmake --build "$build/prof" -j "$(nproc)" --target cifsplit floor >/dev/null
  python3 "$root/bench/profile.py" "$build" "$build/prof" "$src" 10 100
fi
df -h "$build" | tail -1 | awk '{print "disk free after: " $4}'
