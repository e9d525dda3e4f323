#!/usr/bin/env bash
# The cost of a compressed input: the 100 MB input of make_input.py split plain,
# gzipped (read by the program itself), and gzipped through
# `zcat FILE.gz | cifsplit -`; the gzip input with bzip2, xz and zstd as well
# when their commands are there. Each is run RUNS times in turn, into a fresh
# folder each time; prints the median and best wall time and the peak RSS.
#
# Usage: bench/compressed.sh [--pin CPU] BUILD_DIR [SIZE_MB]
# Environment: RUNS (default 5), CIFSPLIT_CORPUS_DIR. Works in BUILD_DIR/packed,
# removed afterwards.
set -euo pipefail

pin=()
if [ "${1:-}" = --pin ]; then
  pin=(taskset -c "$2")
  shift 2
fi
[ $# -ge 1 ] || { sed -n 2,10p "$0"; exit 2; }
build=$(cd "$1" && pwd)
size=${2:-100}
runs=${RUNS:-5}
program=$build/cifsplit
work=$build/packed
rm -rf "$work" && mkdir -p "$work"
trap 'rm -rf "$work"' EXIT

python3 "$(dirname "$0")/make_input.py" "$size" "$work/in.cif" >/dev/null
gzip -6 -k "$work/in.cif"
cases=("plain|$program ../in.cif" "gzip|$program ../in.cif.gz" "zcat pipe|zcat ../in.cif.gz | $program -")
for tool in bzip2 xz zstd; do
  command -v "$tool" >/dev/null || continue
  case $tool in bzip2) ext=bz2 ;; xz) ext=xz ;; zstd) ext=zst ;; esac
  "$tool" -q -k "$work/in.cif"
  cases+=("$tool|$program ../in.cif.$ext")
done

echo "== $size MB input, $runs runs of each in turn${pin:+, pinned: ${pin[*]}}"
for f in "$work"/in.cif*; do printf '   %-12s %12d bytes\n' "$(basename "$f")" "$(stat -c %s "$f")"; done
for ((run = 1; run <= runs; run++)); do
  for entry in "${cases[@]}"; do
    label=${entry%%|*}
    command=${entry#*|}
    rm -rf "$work/out" && mkdir "$work/out"
    sync
    start=$(date +%s.%N)
    (cd "$work/out" && "${pin[@]}" /usr/bin/time -f %M -o "$work/rss" bash -c "$command" >/dev/null 2>&1)
    end=$(date +%s.%N)
    printf '%s\t%s\t%s\n' "$label" "$(echo "$end - $start" | bc)" "$(cat "$work/rss")" >>"$work/times"
  done
done
# Median and best time of each, and its largest peak RSS (the pipe's is its
# largest process's, zcat's or cifsplit's); "zcat pipe" is
# `zcat in.cif.gz | cifsplit -`.
python3 - "$work/times" <<'PY'
import statistics, sys
rows = {}
for line in open(sys.argv[1]):
    label, seconds, rss = line.rstrip("\n").split("\t")
    rows.setdefault(label, []).append((float(seconds), int(rss)))
base = statistics.median(t for t, _ in rows["zcat pipe"])
for label, runs in rows.items():
    times = [t for t, _ in runs]
    median = statistics.median(times)
    print(f"  {label:18} median {median:.3f} s  best {min(times):.3f} s  "
          f"peak RSS {max(r for _, r in runs) / 1024:.1f} MB  {median / base:.2f} x the zcat pipeline")
PY
