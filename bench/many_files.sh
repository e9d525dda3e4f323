#!/usr/bin/env bash
# 2,000 journal files, one process each: the 9 smallest multi-block files of the
# corpus in turn, run by the spawn harness (a fresh folder per file) with
# cifsplit, the C floor and /bin/true, against an empty loop that makes and
# removes the folders and starts nothing. Prints the time per file above it.
# Then the same files in one run of cifsplit (cifsplit -C DIR FILE...), 5
# times, each into a fresh folder: the median time per file of that run.
#
# Usage: bench/many_files.sh [--cli] [--pin CPU] BUILD_DIR
#   --cli       give cifsplit the input as its argument, not by the dialogue
#   --pin CPU   run the harness and every program on that one core
# Environment: MANY_FILES (runs of each, default 2000), SPAWN_BATCH (200),
# CIFSPLIT_CORPUS_DIR. Works in BUILD_DIR/many, removed afterwards.
set -euo pipefail

source "$(dirname "$0")/spawn_options.sh"
[ $# -eq 1 ] || { sed -n 2,11p "$0"; exit 2; }
build=$(cd "$1" && pwd)
corpus=${CIFSPLIT_CORPUS_DIR:-$(cd "$(dirname "$0")/../.." && pwd)/shared/corpus}
runs=${MANY_FILES:-2000}

work=$build/many
rm -rf "$work" && mkdir -p "$work/answers"
ln -s "$corpus" "$work/in"
# Multi-block: more than one line that starts a block.
for f in "$corpus"/*.cif; do
  [ "$(grep -c '^data_' "$f")" -ge 2 ] && echo "$(wc -c <"$f") $(basename "$f" .cif)"
done | sort -n | head -9 | cut -d' ' -f2 >"$work/list.txt"
[ -s "$work/list.txt" ] || { echo "many_files: no multi-block files in $corpus" >&2; exit 1; }
while read -r stem; do
  printf '../in/%s\n1\n0\n' "$stem" >"$work/answers/$stem.txt"
done <"$work/list.txt"
if [ "$cli" = 1 ]; then
  subject=(-- --label cifsplit "$build/cifsplit" "../in/{}.cif")
else
  subject=(-- --label cifsplit --stdin "answers/{}.txt" "$build/cifsplit")
fi

bytes=$(cd "$corpus" && sed 's/$/.cif/' "$work/list.txt" | xargs cat | wc -c)
echo "== $runs journal files: $(wc -l <"$work/list.txt") multi-block files in turn ($bytes bytes in all)${pin:+, pinned: ${pin[*]}}"
echo "   $(paste -sd' ' "$work/list.txt")"
(cd "$work" && "${pin[@]}" "$build/bench/spawn" --tsv --empty --each list.txt --runs "$runs" \
  --batch "${SPAWN_BATCH:-200}" --dir run.XXXXXX "${subject[@]}" \
  -- --label floor_small "$build/bench/floor_small" "../in/{}.cif" -- --label true /bin/true) >"$work/result.tsv"
# Columns: label, median, p25, p75, mean, loop (ms per run), runs.
awk -F'\t' -v runs="$runs" '
  NR == 1 { empty = $6; printf "  empty loop    %.3f ms per file\n", empty; next }
  { printf "  %-12s %7.3f ms per file above the empty loop (%.2f s for %d files); run median %.3f ms\n",
           $1, $6 - empty, ($6 - empty) * runs / 1000, runs, $2 }' "$work/result.tsv"

# One run for all of them, numbered on from file to file into one folder.
inputs=()
while [ ${#inputs[@]} -lt "$runs" ]; do
  while read -r stem; do
    [ ${#inputs[@]} -lt "$runs" ] && inputs+=("in/$stem.cif")
  done <"$work/list.txt"
done
times=()
for i in 1 2 3 4 5; do
  rm -rf "$work/one" && mkdir "$work/one"
  start=$(date +%s%N)
  (cd "$work" && "${pin[@]}" "$build/cifsplit" -C one "${inputs[@]}")
  times+=($(( $(date +%s%N) - start )))
done
median=$(printf '%s\n' "${times[@]}" | sort -n | sed -n 3p)
awk -v ns="$median" -v runs="$runs" -v files="$(ls "$work/one" | wc -l)" \
  'BEGIN { printf "  one run      %7.3f ms per file (%.3f s for %d files, %d outputs), median of 5\n",
           ns / 1e6 / runs, ns / 1e9, runs, files }'
rm -rf "$work"
