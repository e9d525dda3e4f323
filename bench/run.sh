#!/usr/bin/env bash
# The whole benchmark: builds cifsplit, the floors, the replay, the spawn harness
# and the chain benchmark in Release, then runs the workloads:
#   big      cifsplit against the floor and the replay at each size (MB, default 100 1000)
#   small    one process on one small real file, against the C floor (per_process.sh)
#   many     2,000 journal files, one process each (many_files.sh)
#   micro    the chain benchmark
#   profile  callgrind and perf
# and, only when named with --only:
#   start    a run's start beyond the C floor: instructions and system calls (start_cost.sh)
#   inputs   20,000 and 100,000 inputs in one run against floor_many (many_inputs.py;
#            minutes, and about 2 GB of disk at a time)
#
# Usage: bench/run.sh [--rev REV] [--only W,W...] [--no-W] [--pin CPU] [--cli] [MB ...]
#   --rev REV    measure the product as committed at REV (e.g. HEAD), built from
#                an export of it, so that uncommitted edits in the tree stay out
#   --only LIST  run only these workloads; --no-big, --no-small, --no-many,
#                --no-micro, --no-profile leave one out (all run by default)
#   --pin CPU    big, small and many with every program on that one core
#   --cli        cifsplit takes its input as its argument (big, small, many),
#                not by the dialogue
# Environment: BENCH_RUNS (timed runs of each program per size, default 5),
# SPAWN_RUNS (small, default 2000), MANY_FILES (many, default 2000), SPAWN_BATCH.
# Everything it makes stays under build-bench/ (inputs and outputs are removed).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build-bench
export CIFSPLIT_CORPUS_DIR=${CIFSPLIT_CORPUS_DIR:-$(cd "$root/.." && pwd)/shared/corpus}
workloads=" big small many micro profile "
rev=
pin=
cli=
sizes=()
while [ $# -gt 0 ]; do
  case $1 in
    --no-big|--no-small|--no-many|--no-micro|--no-profile) workloads=${workloads/ ${1#--no-} / } ;;
    --only) workloads=" ${2//,/ } "; shift ;;
    --pin) pin=$2; shift ;;
    --cli) cli=--cli ;;
    --rev) rev=$2; shift ;;
    *) sizes+=("$1") ;;
  esac
  shift
done
runs() { [[ $workloads == *" $1 "* ]]; }
if [ -n "$pin" ] && ! command -v taskset >/dev/null; then
  echo "run.sh: --pin needs taskset (util-linux), which is not installed" >&2
  exit 1
fi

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
cmake --build "$build" -j "$(nproc)" --target cifsplit floor floor_small floor_many replay spawn chain_bench >/dev/null

echo "cpu: $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ *//'), nproc $(nproc)${pin:+; pinned to CPU $pin}"
df -h "$build" | tail -1 | awk '{print "disk free before: " $4}'
pin_flag=(${pin:+--pin "$pin"})

if runs big; then
  python3 "$root/bench/compare.py" "${pin_flag[@]}" $cli "$build" "${sizes[@]}"
fi
if runs small; then
  echo
  "$root/bench/per_process.sh" "${pin_flag[@]}" $cli "$build"
fi
if runs many; then
  echo
  "$root/bench/many_files.sh" "${pin_flag[@]}" $cli "$build"
fi
if runs start; then
  echo
  "$root/bench/start_cost.sh" "$build"
fi
if runs inputs; then
  echo
  python3 "$root/bench/many_inputs.py" "$build" 20000 100000
fi

if runs micro; then
  echo
  echo "== chain alone on the corpus in memory (per_line is the time per input line)"
  "$build/bench/chain_bench" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true \
    --benchmark_counters_tabular=true 2>&1 | grep -E 'Benchmark|median|---'
fi

if runs profile; then
  # The same Release code with line tables, so that inlined rules keep their sources.
  cmake -S "$src" -B "$build/prof" -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS=-g -DCIFSPLIT_BENCH=ON \
    -DBUILD_TESTING=OFF -DCIFSPLIT_CORPUS_DIR="$CIFSPLIT_CORPUS_DIR" >/dev/null
  cmake --build "$build/prof" -j "$(nproc)" --target cifsplit floor >/dev/null
  python3 "$root/bench/profile.py" "$build" "$build/prof" "$src" 10 100
fi
df -h "$build" | tail -1 | awk '{print "disk free after: " $4}'
