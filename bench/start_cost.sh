#!/usr/bin/env bash
# What a run's start costs beyond the C floor's: on a two-line input, the
# instructions of the whole process (callgrind, the loader included) and its
# system calls (strace -c -f), each run in a fresh empty folder. Also the same
# on a corpus file (default Carbo_clean.cif), and the symbols the loader binds.
#
# Usage: bench/start_cost.sh BUILD_DIR [NAME.cif]
# Needs valgrind and strace. Works in BUILD_DIR/start, removed afterwards.
set -euo pipefail

[ $# -ge 1 ] || { sed -n 2,8p "$0"; exit 2; }
build=$(cd "$1" && pwd)
corpus=${CIFSPLIT_CORPUS_DIR:-$(cd "$(dirname "$0")/../.." && pwd)/shared/corpus}
name=${2:-Carbo_clean.cif}
work=$build/start
rm -rf "$work" && mkdir -p "$work"
printf 'data_a\n_cell_length_a 1.0\n' >"$work/two.cif"

# instructions PROGRAM INPUT, then system calls PROGRAM INPUT
instructions() {
  local run; run=$(mktemp -d "$work/run.XXXXXX")
  (cd "$run" && valgrind --tool=callgrind --trace-children=no --callgrind-out-file="$work/callgrind.out" \
     "$1" "$2" 2>&1 >/dev/null | sed -n 's/.*Collected : \([0-9]*\).*/\1/p')
  rm -rf "$run"
}
system_calls() {
  local run; run=$(mktemp -d "$work/run.XXXXXX")
  (cd "$run" && strace -c -f -o "$work/strace.out" "$1" "$2" >/dev/null)
  awk '$NF == "total" { print $(NF-2) }' "$work/strace.out"
  rm -rf "$run"
}

for input in "$work/two.cif" "$corpus/$name"; do
  echo "== $(basename "$input") ($(wc -l <"$input") lines)"
  ci=$(instructions "$build/cifsplit" "$input"); fi=$(instructions "$build/bench/floor_small" "$input")
  cs=$(system_calls "$build/cifsplit" "$input"); fs=$(system_calls "$build/bench/floor_small" "$input")
  printf '  cifsplit     %9d instructions  %3d system calls\n' "$ci" "$cs"
  printf '  floor_small  %9d instructions  %3d system calls\n' "$fi" "$fs"
  printf '  beyond the C floor: %d instructions, %d system calls\n' $((ci - fi)) $((cs - fs))
done
echo "symbols the loader binds at start: cifsplit $(nm -D --undefined-only "$build/cifsplit" | wc -l)," \
     "floor_small $(nm -D --undefined-only "$build/bench/floor_small" | wc -l) (bound as called)"
rm -rf "$work"
