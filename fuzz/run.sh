#!/usr/bin/env bash
# Builds the fuzz target and fuzzes the whole run for SECONDS; exits non-zero on
# any finding (crash, sanitizer report, broken invariant, time-out, leak).
#   fuzz/run.sh SECONDS [extra libFuzzer flags]
# FUZZ_JOBS=N fuzzes in N processes; FUZZ_WORK=DIR keeps the run's data there;
# CIFSPLIT_CORPUS_DIR names the real CIF files to seed from (default: the
# corpus beside the project).
set -euo pipefail
seconds=${1:?usage: fuzz/run.sh SECONDS [libFuzzer flags]}
shift
root=$(cd "$(dirname "$0")/.." && pwd)
build=${FUZZ_BUILD:-$root/build-fuzz}
jobs=${FUZZ_JOBS:-1}
command -v clang++ >/dev/null || { echo "fuzz/run.sh: clang++ is needed" >&2; exit 2; }

# Quiet unless the build fails.
build_log=$(mktemp)
# The fuzz target writes its files on disk below this folder, in memory if it can.
files=$(mktemp -d /dev/shm/cifsplit-fuzz-files-XXXXXX 2>/dev/null || mktemp -d)
export CIFSPLIT_FUZZ_FILES=$files
trap 'rm -rf "$build_log" "$files"' EXIT
if ! { CXX=clang++ cmake -S "$root" -B "$build" -DCIFSPLIT_FUZZ=ON -DBUILD_TESTING=OFF \
         -DCMAKE_BUILD_TYPE=RelWithDebInfo &&
       cmake --build "$build" --target fuzz_run -j "$(nproc)"; } >"$build_log" 2>&1; then
  cat "$build_log" >&2
  echo "fuzz/run.sh: the build failed" >&2
  exit 2
fi
fuzzer=$build/fuzz/fuzz_run

work=${FUZZ_WORK:-$(mktemp -d /tmp/cifsplit-fuzz-XXXXXX)}
mkdir -p "$work/corpus" "$work/seeds" "$work/artifacts"
echo "fuzz data in $work"

# Past findings first: each must now pass.
if compgen -G "$root/fuzz/regressions/*" >/dev/null &&
   ! "$fuzzer" -runs=0 -artifact_prefix="$work/artifacts/" "$root/fuzz/regressions"; then
  echo "fuzz/run.sh: an input in fuzz/regressions fails again" >&2
  exit 1
fi

# Seeds: our own, and the published files beside the project as they are and
# behind answers that insert lines.
cp "$root"/fuzz/seeds/* "$work/seeds/"
corpus=${CIFSPLIT_CORPUS_DIR:-$root/../shared/corpus}
for f in "$corpus"/*.cif; do
  [ -f "$f" ] || continue
  cp "$f" "$work/seeds/"
  { printf 'multi\n5\n2\n_journal_coden_ASTM XYZ\n\n\0'; cat "$f"; } > "$work/seeds/answered-$(basename "$f")"
done

# The program's own keywords and table entries make the dictionary.
dict=$work/cif.dict
{
  printf '"\\x0d\\x0a"\n"\\x0a"\n"\\x00"\n";"\n"#"\n"?"\n"    "\n'
  grep -ho '"[^"\\]\{2,\}"' "$root"/rules/*.h "$root"/core/line.h "$root"/chain/*.h | sort -u
} > "$dict"

fork=()
[ "$jobs" -le 1 ] || fork=(-fork="$jobs")
status=0
"$fuzzer" "$work/corpus" "$work/seeds" -dict="$dict" -max_len=${FUZZ_MAX_LEN:-16384} -timeout=10 \
  -rss_limit_mb=4096 -max_total_time="$seconds" -print_final_stats=1 \
  -artifact_prefix="$work/artifacts/" "${fork[@]}" "$@" >"$work/fuzz.log" 2>&1 || status=$?
grep -E '^#[0-9]+' "$work/fuzz.log" | tail -n 1 || true
grep -E 'stat::number_of_executed_units' "$work/fuzz.log" || true
[ "$status" -eq 0 ] || tail -n 60 "$work/fuzz.log" >&2
if compgen -G "$work/artifacts/*" >/dev/null; then
  echo "fuzz/run.sh: findings in $work/artifacts:" >&2
  ls -l "$work/artifacts" >&2
  exit 1
fi
if [ "$status" -ne 0 ]; then
  echo "fuzz/run.sh: the fuzzer exited with $status" >&2
  exit 1
fi
[ -n "${FUZZ_WORK:-}" ] || rm -rf "$work"
echo "fuzz/run.sh: no findings in $seconds s"
