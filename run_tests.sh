#!/usr/bin/env bash
# Configures, builds and runs every test: once as released, once under the
# address and undefined-behaviour sanitizers, and the writer under the thread
# sanitizer. First installs what the tests need (as root; otherwise prints the
# command and stops).
set -euo pipefail
cd "$(dirname "$0")"
jobs=$(nproc 2>/dev/null || echo 2)

# Runs ctest with these arguments, then tells how many tests it skipped and
# why; its closing line ("100% tests passed, 0 tests failed out of N") is held
# back and comes last, which CI reads.
run_ctest() {
  local junit closing status=0
  junit=$(mktemp) closing=$(mktemp)
  ctest "$@" --output-junit "$junit" |
    awk -v held="$closing" '/^[0-9]+% tests passed, [0-9]+ tests? failed out of [0-9]+$/ { print > held; next }
                            { print; fflush() }' || status=$?
  python3 tests/skipped_tests.py "$junit" || status=1
  cat "$closing"
  rm -f "$junit" "$closing"
  return "$status"
}

# The build and GoogleTest; gemmi-dev and tao-pegtl-dev, the CIF reader of
# --check; libarchive-dev and zlib1g-dev, the reader of compressed inputs and archives and the tar writer of --tar (zstd makes a test's input); python3 with gemmi reads the outputs back; tmux types at the dialogue; man-db (with groff-base) finds the installed manual
# page, and dpkg-dev and lintian make and check the Debian package (CI); clang
# with its runtime builds the fuzzer (CI).
packaging/ensure-packages.sh \
  cmake make g++ libgtest-dev libgmock-dev gemmi-dev tao-pegtl-dev libarchive-dev zlib1g-dev \
  python3 python3-gemmi gemmi tmux groff-base man-db time zstd \
  dpkg-dev lintian clang libclang-rt-14-dev

# Testing on explicitly: ./try.sh configures the same build/ without it.
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=ON
cmake --build build -j "$jobs"
run_ctest --test-dir build --output-on-failure -j "$jobs"

cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DCIFSPLIT_SANITIZE=ON
cmake --build build-asan -j "$jobs"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  run_ctest --test-dir build-asan --output-on-failure -j "$jobs"

# The files are written by a thread beside the rules: the writer's own tests,
# and every run of the program end to end, under the thread sanitizer (a report
# fails the run it shows in). The preset holds the set.
cmake --preset thread-sanitize
cmake --build --preset thread-sanitize -j "$jobs"
run_ctest --preset thread-sanitize -j "$jobs"
