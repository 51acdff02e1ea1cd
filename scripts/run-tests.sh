#!/usr/bin/env bash
# Runs the test suites under one Xvfb of its own: run-tests.sh BUILD [JOBS [TSAN_BUILD]].
# BUILD (AddressSanitizer and UndefinedBehaviorSanitizer, built by the caller) runs its suite
# first; meanwhile TSAN_BUILD, when given, is configured and built with ThreadSanitizer at a lower
# priority, and its suite runs next. The fuzz targets (built in BUILD when it is a clang tree with
# HOST_FUZZ, else by the test fuzz_build) run last. Each prints ctest's own summary, each phase
# its wall and processor time, and the exit status fails when any of them fails.
set -uo pipefail
build=${1:-build}
jobs=${2:-$(nproc)}
tsan_build=${3:-}
source_dir=$(cd "$(dirname "$0")/.." && pwd)
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0:suppressions=$source_dir/tests/asan.supp}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$source_dir/tests/lsan.supp}
tsan_options=${TSAN_OPTIONS:-second_deadlock_stack=1:suppressions=$source_dir/tests/tsan.supp}
source "$source_dir/scripts/phase.sh"

# One display for the whole run; the tests' devices keep their windows apart on it.
source "$source_dir/scripts/xvfb.sh"
start_xvfb
[ -n "$xvfb_pid" ] || echo "run-tests: no Xvfb display; window tests will be skipped" >&2

# The display tests (label "display") each have an X server of their own and take one slot of
# "displays": a few at a time, so that a busy machine slows none of their presses.
slots=$((jobs / 2))
[ "$slots" -ge 2 ] || slots=2
resources="$(cd "$build" && pwd)/test-resources.json"
cat >"$resources" <<EOF
{"version": {"major": 1, "minor": 0},
 "local": [{"displays": [{"id": "0", "slots": $slots}]}]}
EOF
# Most tests wait on programs they start: twice as many at once as there are processors.
ctest_jobs=$((2 * jobs))

status=0
tsan_pid=""
if [ -n "$tsan_build" ]; then
    tsan_log="$build/tsan-build.log"
    echo "run-tests: building $tsan_build beside the first suite (log: $tsan_log)"
    (
        nice -n 10 cmake -S "$source_dir" -B "$tsan_build" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
            -DHOST_TSAN=ON -DHOST_WERROR=ON &&
            nice -n 10 cmake --build "$tsan_build" -j "$jobs"
    ) >"$tsan_log" 2>&1 &
    tsan_pid=$!
fi

phase_begin "suite of $build"
(cd "$build" && ctest --output-on-failure -j "$ctest_jobs" --timeout 300 \
    --resource-spec-file "$resources" -LE fuzz) || status=1
phase_end

# Reports go to files, so that a race in a program a test starts counts even when the test does
# not look at how that program ended. Address randomisation is off for this suite: kernels that
# randomise more address bits than ThreadSanitizer's memory layout expects make it refuse to start.
if [ -n "$tsan_build" ]; then
    phase_begin "rest of the build of $tsan_build"
    wait "$tsan_pid"
    built=$?
    phase_end
    if [ "$built" -ne 0 ]; then
        tail -n 60 "$tsan_log"
        echo "run-tests: the build of $tsan_build failed (log: $tsan_log)" >&2
        status=1
    else
        phase_begin "ThreadSanitizer suite of $tsan_build"
        reports="$(cd "$tsan_build" && pwd)/tsan-reports"
        rm -rf "$reports" && mkdir -p "$reports"
        (cd "$tsan_build" && TSAN_OPTIONS=$tsan_options:log_path=$reports/report \
            setarch "$(uname -m)" -R \
            ctest --output-on-failure -j "$ctest_jobs" --timeout 300 \
            --resource-spec-file "$resources" -LE '^(fuzz|format)$') || status=1
        for report in "$reports"/*; do
            [ -e "$report" ] || continue
            echo "run-tests: ThreadSanitizer report $report:"
            cat "$report"
            status=1
        done
        phase_end
    fi
fi

phase_begin "fuzz runs"
(cd "$build" && ctest --output-on-failure -j "$jobs" --timeout 300 -L fuzz) || status=1
phase_end

if [ -n "$xvfb_pid" ]; then
    kill "$xvfb_pid" 2>/dev/null
    wait "$xvfb_pid" 2>/dev/null
fi
exit $status
