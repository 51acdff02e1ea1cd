#!/usr/bin/env bash
# Runs the test suite; the exit status is ctest's.
set -uo pipefail
build=${1:-build}
jobs=${2:-$(nproc)}
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$(pwd)/tests/lsan.supp}
cd "$build" && ctest --output-on-failure -j "$jobs" --timeout 300
