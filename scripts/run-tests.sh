#!/usr/bin/env bash
# Runs the test suite under one Xvfb of its own; the exit status is ctest's.
set -uo pipefail
build=${1:-build}
jobs=${2:-$(nproc)}
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$(pwd)/tests/lsan.supp}

# One display for the whole run; the tests' devices keep their windows apart on it.
source "$(dirname "$0")/xvfb.sh"
start_xvfb
[ -n "$xvfb_pid" ] || echo "run-tests: no Xvfb display; window tests will be skipped" >&2

(cd "$build" && ctest --output-on-failure -j "$jobs" --timeout 300)
status=$?
if [ -n "$xvfb_pid" ]; then
    kill "$xvfb_pid" 2>/dev/null
    wait "$xvfb_pid" 2>/dev/null
fi
exit $status
