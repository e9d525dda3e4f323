#!/usr/bin/env bash
# The tar stream (--tar) against the folder on one input of MB x 10^6 bytes
# from make_input.py: the median wall time of RUNS runs of each and the peak
# RSS, in turn, each into a fresh empty folder, with a sync before each run.
#   folder     cifsplit -C out IN
#   tar file   cifsplit --tar=out/a.tar IN
#   tar pipe   cifsplit --tar=- IN | cat >/dev/null   (the pipe's reader waits on none)
#   tar null   cifsplit --tar=- IN >/dev/null
# After `tar file`, `tar -t` reads the archive of its last run: its members,
# the largest (held in memory, in a memfd that RSS does not count) and its size.
#
# Usage: bench/tar.sh BUILD_DIR [MB]   (default 100; RUNS from the environment, default 5)
set -euo pipefail
[ $# -ge 1 ] || { sed -n 2,11p "$0"; exit 2; }
build=$(cd "$1" && pwd)
mb=${2:-100}
runs=${RUNS:-5}
work=$build/tar-bench
rm -rf "$work" && mkdir -p "$work"
trap 'rm -rf "$work"' EXIT
python3 "$(dirname "$0")/make_input.py" "$mb" "$work/in.cif"
program=$build/cifsplit

run() {  # label, then the command as a string for bash -c
  local label=$1 command=$2 times=() rss=()
  for _ in $(seq "$runs"); do
    rm -rf "$work/out" && mkdir "$work/out" && sync
    local start end
    start=$(date +%s.%N)
    /usr/bin/time -f %M -o "$work/rss" bash -c "$command"
    end=$(date +%s.%N)
    times+=("$(echo "$end - $start" | bc)")
    rss+=("$(cat "$work/rss")")
  done
  printf '%-10s median %.3f s  (%s)  peak RSS %s kB\n' "$label" \
    "$(printf '%s\n' "${times[@]}" | sort -n | sed -n "$(( (runs + 1) / 2 ))p")" \
    "$(printf '%.3f ' "${times[@]}")" "$(printf '%s\n' "${rss[@]}" | sort -n | tail -1)"
}

cd "$work"
run folder "'$program' -C out in.cif"
run 'tar file' "'$program' --tar=out/a.tar in.cif"
echo "           members: $(tar -tf out/a.tar | wc -l), the largest $(tar -tvf out/a.tar | awk '$3 > m { m = $3 } END { print m }') bytes, archive of $(stat -c %s out/a.tar) bytes, read by tar -t"
run 'tar pipe' "'$program' --tar=- in.cif | cat >/dev/null"
run 'tar null' "'$program' --tar=- in.cif >/dev/null"
