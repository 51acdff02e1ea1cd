#!/usr/bin/env bash
# Times the call history dialog on call logs of 10,000 and 100,000 records (opening it, each of
# the ten Sort menu commands, a header click) on a Release build, against GNU sort ordering the
# same number of lines, and the compare that searches the log for each record on 1,000 and
# 2,000 records. Prints one table per size.
#
# Usage: bench/calllog/run.sh          (from anywhere; builds build-release in the source tree)
# Environment: BENCH_SIZES (default "10000 100000"), BENCH_RING_SIZES (default "1000 2000"),
# BENCH_JOBS (build jobs, default 2), BENCH_BUILD (build folder).
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/../.." && pwd)
build=${BENCH_BUILD:-$root/build-release}
jobs=${BENCH_JOBS:-2}
die() { echo "calllog: $*" >&2; exit 1; }

missing=()
command -v Xvfb >/dev/null || missing+=(xvfb)
if [ ${#missing[@]} -gt 0 ]; then
    [ "$(id -u)" = 0 ] || die "needs ${missing[*]} (apt-get install as root)"
    apt-get install -y "${missing[@]}" >/dev/null
fi

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DHOST_SANITIZE=OFF \
    -DHOST_TESTS=OFF -DHOST_WERROR=OFF >/dev/null
cmake --build "$build" -j "$jobs" --target calllog_bench DialRes001 >/dev/null ||
    die "the Release build failed (cmake --build $build)"

xvfb_pid=""
tmp=$(mktemp -d /tmp/bench-calllog.XXXXXX)
cleanup() {
    [ -n "$xvfb_pid" ] && { kill "$xvfb_pid" 2>/dev/null || true; wait "$xvfb_pid" 2>/dev/null || true; }
    rm -rf "$tmp"
}
trap cleanup EXIT
if [ -z "${DISPLAY:-}" ]; then
    source "$root/scripts/xvfb.sh"
    start_xvfb || die "cannot start Xvfb"
fi

export HOST_MODULE_PATH="$build/lib"
for n in ${BENCH_SIZES:-10000 100000}; do
    echo "== $n records"
    "$build/bin/calllog_bench" "$n" | tee "$tmp/out"
    # The outside reference: GNU sort ordering n tab-separated lines of the same shape by the
    # name column, case ignored, and by a number column.
    awk -v n="$n" 'BEGIN { srand(12345); for (i = 0; i < n; i++)
        printf "%d\tEntry %d\t555%07d\t%d\t%d\n", 1000000000 + int(rand() * 1e8),
               int(rand() * 5000), int(rand() * 1e7), int(rand() * 4e6), int(rand() * 4e6) }' \
        >"$tmp/lines"
    TIMEFORMAT=%R
    { time LC_ALL=C sort -t "$(printf '\t')" -k2,2f "$tmp/lines" >/dev/null; } 2>"$tmp/t1"
    { time LC_ALL=C sort -t "$(printf '\t')" -k4,4n "$tmp/lines" >/dev/null; } 2>"$tmp/t2"
    printf 'GNU sort, by name\t%s\nGNU sort, by number\t%s\n' "$(cat "$tmp/t1")" "$(cat "$tmp/t2")"
done
for n in ${BENCH_RING_SIZES:-1000 2000}; do
    echo "== $n records, the compare that searches the log"
    "$build/bin/calllog_bench" --ring-scan "$n"
done
