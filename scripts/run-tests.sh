#!/usr/bin/env bash
# Runs the test suite under one Xvfb of its own: run-tests.sh BUILD [JOBS [TSAN_BUILD]].
# BUILD's suite runs first while the fuzz targets build in the background; then the suite of
# TSAN_BUILD (built with HOST_TSAN), when given; then the fuzz runs. Each prints ctest's own
# summary, and the exit status fails when any of them fails.
set -uo pipefail
build=${1:-build}
jobs=${2:-$(nproc)}
tsan_build=${3:-}
source_dir=$(cd "$(dirname "$0")/.." && pwd)
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$source_dir/tests/lsan.supp}
tsan_options=${TSAN_OPTIONS:-second_deadlock_stack=1:suppressions=$source_dir/tests/tsan.supp}

# One display for the whole run; the tests' devices keep their windows apart on it.
source "$source_dir/scripts/xvfb.sh"
start_xvfb
[ -n "$xvfb_pid" ] || echo "run-tests: no Xvfb display; window tests will be skipped" >&2

# The fuzz targets' clang build takes long: it runs beside the suites, at a lower priority, in
# the folder where the test fuzz_build (tests/CMakeLists.txt) finds it, so that fuzz_build
# itself only checks that it is up to date.
fuzz_log="$build/fuzz-build.log"
nice -n 10 cmake -DSOURCE="$source_dir" -DBUILD="$build/fuzz" \
    -P "$source_dir/tests/fuzz/build.cmake" >"$fuzz_log" 2>&1 &
fuzz_pid=$!

status=0
echo "run-tests: the suite of $build"
(cd "$build" && ctest --output-on-failure -j "$jobs" --timeout 300 -LE fuzz) || status=1

# Reports go to files, so that a race in a program a test starts counts even when the test does
# not look at how that program ended. Address randomisation is off for this suite: kernels that
# randomise more address bits than ThreadSanitizer's memory layout expects make it refuse to start.

if [ -n "$tsan_build" ]; then
    echo "run-tests: the ThreadSanitizer suite of $tsan_build"
    reports="$(cd "$tsan_build" && pwd)/tsan-reports"
    rm -rf "$reports" && mkdir -p "$reports"
    (cd "$tsan_build" && TSAN_OPTIONS=$tsan_options:log_path=$reports/report \
        setarch "$(uname -m)" -R \
        ctest --output-on-failure -j "$jobs" --timeout 300 -LE '^(fuzz|format)$') || status=1
    for report in "$reports"/*; do
        [ -e "$report" ] || continue
        echo "run-tests: ThreadSanitizer report $report:"
        cat "$report"
        status=1
    done
fi

echo "run-tests: the fuzz runs (the build's log is $fuzz_log)"
wait "$fuzz_pid" || echo "run-tests: the fuzz build failed; fuzz_build repeats it" >&2
(cd "$build" && ctest --output-on-failure -j "$jobs" --timeout 300 -L fuzz) || status=1

if [ -n "$xvfb_pid" ]; then
    kill "$xvfb_pid" 2>/dev/null
    wait "$xvfb_pid" 2>/dev/null
fi
exit $status
