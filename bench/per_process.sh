#!/usr/bin/env bash
# The cost of one process on one small real file: cifsplit against the C floor
# (which loads no C++ runtime), the C floor renaming its files as cifsplit
# does (a hidden name, then a rename that never replaces), and the C++ floor,
# each run in a fresh folder by the spawn harness, in alternating batches.
#
# Usage: bench/per_process.sh [--cli] [--pin CPU] BUILD_DIR [NAME.cif]
#   NAME.cif    a file of the corpus (default Carbo_clean.cif)
#   --cli       give cifsplit the input as its argument, not by the dialogue
#   --pin CPU   run the harness and every program on that one core
# Environment: SPAWN_RUNS (timed runs of each, default 2000), SPAWN_BATCH (200),
# CIFSPLIT_CORPUS_DIR. Works in BUILD_DIR/spawn, removed afterwards.
set -euo pipefail

source "$(dirname "$0")/spawn_options.sh"
[ $# -ge 1 ] || { sed -n 2,11p "$0"; exit 2; }
build=$(cd "$1" && pwd)
name=${2:-Carbo_clean.cif}
corpus=${CIFSPLIT_CORPUS_DIR:-$(cd "$(dirname "$0")/../.." && pwd)/shared/corpus}
[ -f "$corpus/$name" ] || { echo "per_process: no $corpus/$name" >&2; exit 1; }

# The runs read the corpus through a link: no copy, and a short relative name
# for the dialogue (at most 36 characters).
work=$build/spawn
rm -rf "$work" && mkdir -p "$work"
ln -s "$corpus" "$work/in"
stem=${name%.cif}
printf '../in/%s\n1\n0\n' "$stem" >"$work/answers.txt"
if [ "$cli" = 1 ]; then
  subject=(-- --label cifsplit "$build/cifsplit" "../in/$name")
else
  subject=(-- --label cifsplit --stdin answers.txt "$build/cifsplit")
fi

echo "== per process: $name ($(wc -c <"$corpus/$name") bytes)${pin:+, pinned: ${pin[*]}}"
(cd "$work" && "${pin[@]}" "$build/bench/spawn" --runs "${SPAWN_RUNS:-2000}" --batch "${SPAWN_BATCH:-200}" \
  --dir run.XXXXXX "${subject[@]}" -- --label floor_small "$build/bench/floor_small" "../in/$name" \
  -- --label floor_small_rename "$build/bench/floor_small" --rename "../in/$name" \
  -- --label floor "$build/bench/floor" "../in/$name")
rm -rf "$work"
