#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test (headless); then builds the suite
# again with AddressSanitizer and UndefinedBehaviorSanitizer in build-asan and runs every test there
# too. Any sanitizer report fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
# No test runs a benchmark: CI, which has two cores and a time limit, does not build them.
if [ -n "${CI:-}" ]; then
  export SUITE_BUILD_BENCH=${SUITE_BUILD_BENCH:-OFF}
fi
bash scripts/build.sh
export QT_QPA_PLATFORM=offscreen
# Twice as many tests at once as there are cores: most tests wait for child processes, a print
# scheduler or an X server for part of their time, and on two cores the runs took a third less
# time so (bench/README.md, "Building and testing").
JOBS=$(( 2 * $(nproc) ))
(cd "${BUILD_DIR:-build}" && ctest --output-on-failure -j "$JOBS" --timeout 900)

ASAN_DIR=${ASAN_BUILD_DIR:-build-asan}
BUILD_DIR=$ASAN_DIR SUITE_SANITIZE=1 bash scripts/build.sh
# handle_sigbus=0: the record files catch SIGBUS from their mappings themselves, and a test sends
# one on purpose to see the program end by it.
export ASAN_OPTIONS=halt_on_error=1:detect_leaks=1:handle_sigbus=0
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
export LSAN_OPTIONS=suppressions=$PWD/scripts/lsan.supp:print_suppressions=0
(cd "$ASAN_DIR" && ctest --output-on-failure -j "$JOBS" --timeout 900)
