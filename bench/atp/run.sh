#!/usr/bin/env bash
# Measures ATP against TCP (the kernel's cubic and reno) on three slow, lossy links emulated by
# linkemu, and on the third one's link without loss: the same HTTP objects (4 KB, 64 KB, 1 MB),
# each on a new connection, fetched by atpbench through the transport libraries loaded by name
# as the client loads them. Every profile and transport gets a link of its own (two namespaces
# and an emulator, same settings and seed), and all of them run at once, so a run takes as long
# as its slowest column.
# Prints the table (bench/atp/table.py) and whether ATP meets its target.
#
# Before any fetch, bench/linkemu/check.py checks that the emulator keeps the profiles' rates
# and delays within 5% (and its loss near the settings); a failed check ends the run.
#
# Usage: bench/atp/run.sh   (as root; builds build-bench in the source tree)
# Environment: BENCH_PROFILES (default "A B C D"), BENCH_REPS_A/B/C/D (fetches of 4 KB, 64 KB
# and 1 MB: default "5 3 1" on A, "10 5 3" on the others), BENCH_TRANSPORTS (default
# "cubic reno atp"),
# BENCH_JOBS (build jobs, default 4), BENCH_BUILD (build folder), BENCH_KEEP (a folder that
# receives the raw results), BENCH_SKIP_CHECK=1 (no accuracy check), BENCH_TRACE=1 (each link
# writes a trace of every packet, NAME.trace among the raw results; see pacing.py).
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/../.." && pwd)
build=${BENCH_BUILD:-$root/build-bench}
profiles=${BENCH_PROFILES:-A B C D}
transports=${BENCH_TRANSPORTS:-cubic reno atp}
jobs=${BENCH_JOBS:-4}
declare -A reps=([A]=${BENCH_REPS_A:-5 3 1} [B]=${BENCH_REPS_B:-10 5 3} [C]=${BENCH_REPS_C:-10 5 3}
    [D]=${BENCH_REPS_D:-10 5 3})

say() { echo "bench: $*" >&2; }
die() {
    say "$*"
    exit 2
}

[ "$(id -u)" = 0 ] || die "run as root: the links are made of network namespaces and TUN devices"
command -v python3 >/dev/null || die "python3 is needed for the origin server"

# ---- Release build. Warnings are not errors here (see bench/proxy/run.sh). The tests are
# configured because the ATP server peer is built with them; only the targets below are built.
say "building $build"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DHOST_SANITIZE=OFF \
    -DHOST_TESTS=ON -DHOST_WERROR=OFF >/dev/null
targets=(linkemu atpbench HVTransportTCP)
if [[ " $transports " == *" atp "* ]]; then
    # The list is read whole first: grep -q stops at its first match, and the writer it leaves
    # behind would fail the pipeline with SIGPIPE under pipefail.
    help=$(cmake --build "$build" --target help)
    if grep -q '^QuarATP:' <<<"$help" && grep -q '^atpserver:' <<<"$help"; then
        targets+=(QuarATP atpserver)
    else
        say "this tree has no QuarATP or atpserver: the ATP rows are left out"
        transports=${transports//atp/}
    fi
fi
cmake --build "$build" -j "$jobs" --target "${targets[@]}" >/dev/null ||
    die "the Release build failed (cmake --build $build to see why)"

if [ "${BENCH_SKIP_CHECK:-0}" != 1 ]; then
    say "checking the emulator against its settings"
    LINKEMU_BIN=$build/bin/linkemu python3 "$root/bench/linkemu/check.py" $profiles >&2 ||
        die "the emulator does not keep its settings: no figure of this run could be trusted"
fi

tmp=$(mktemp -d /tmp/bench-atp.XXXXXX)
links=() pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill -TERM "$pid" 2>/dev/null || true; done
    for name in "${links[@]}"; do
        LINKEMU_BIN=$build/bin/linkemu bash "$root/bench/linkemu/linkemu.sh" down "$name" \
            2>>"$tmp/linkemu.log" || true
    done
    if [ -n "${BENCH_KEEP:-}" ]; then mkdir -p "$BENCH_KEEP" && cp -r "$tmp"/. "$BENCH_KEEP"/; fi
    rm -rf "$tmp"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# ---- The objects: bytes of a seeded generator, so every run fetches the same bodies.
mkdir -p "$tmp/objects" "$tmp/device"
python3 - "$tmp/objects" <<'PY'
import random, sys
for name, size in (("obj4k", 4096), ("obj64k", 65536), ("obj1m", 1048576)):
    with open(f"{sys.argv[1]}/{name}", "wb") as f:
        f.write(random.Random(name).randbytes(size))
PY

profile_link() {  # the linkemu settings of a profile
    python3 -c "import sys; sys.path.insert(0, '$here'); from profiles import PROFILES; \
print(PROFILES['$1']['link'])"
}

wait_file() {  # wait_file FILE PID: until FILE has content, while PID lives
    for _ in $(seq 200); do
        [ -s "$1" ] && return 0
        kill -0 "$2" 2>/dev/null || return 1
        sleep 0.05
    done
    return 1
}

# One column: a link, the origin (and the ATP server) behind it, the fetches in front of it.
run_column() {
    local profile=$1 transport=$2 name="ab-$1-$2"
    local ns_c="$name-c" ns_s="$name-s" delay settle
    local -a counts=(${reps[$profile]})
    delay=$(python3 -c "import sys; sys.path.insert(0, '$here'); from profiles import PROFILES; \
print(PROFILES['$profile']['delay'])")
    settle=$((2 * delay + 1000))
    local -a trace=()
    [ -n "${BENCH_TRACE:-}" ] && trace=(--trace "$tmp/$name.trace")
    LINKEMU_BIN=$build/bin/linkemu bash "$root/bench/linkemu/linkemu.sh" up "$name" \
        --both "$(profile_link "$profile")" --seed 1 "${trace[@]}"
    # The origin sends the bodies, so its connections use the algorithm under test (over ATP,
    # those of the ATP server's leg on the server's loopback, which the link never sees).
    local cc=cubic
    [ "$transport" = reno ] && cc=reno
    ip netns exec "$ns_s" python3 "$root/bench/atp/origin.py" "$tmp/objects" \
        "$tmp/$name.port" 0.0.0.0 $cc &
    local origin=$!
    wait_file "$tmp/$name.port" $origin || { say "$name: the origin did not start"; return 1; }
    local library=HVTransportTCP.dll port server_pid=""
    port=$(cat "$tmp/$name.port")
    if [ "$transport" = atp ]; then
        library=QuarATP.dll
        ip netns exec "$ns_s" "$build/bin/atpserver" --port 9010 --to "127.0.0.1:$port" \
            >"$tmp/$name.atpserver.log" 2>&1 &
        server_pid=$!
        port=9010
        for _ in $(seq 200); do
            grep -q '^listening' "$tmp/$name.atpserver.log" 2>/dev/null && break
            sleep 0.05
        done
    fi
    HOST_DEVICE=$tmp/device HOST_MODULE_PATH=$build/lib ip netns exec "$ns_c" \
        "$build/bin/atpbench" --transport $library --server 10.99.0.2 --port "$port" \
        --counters "/run/linkemu/$name/counters" --settle $settle --timeout 1800 \
        --label "$profile $transport" \
        "/obj4k=$tmp/objects/obj4k=${counts[0]}" "/obj64k=$tmp/objects/obj64k=${counts[1]}" \
        "/obj1m=$tmp/objects/obj1m=${counts[2]}" >"$tmp/$name.tsv" 2>"$tmp/$name.err" || true
    [ -n "$server_pid" ] && kill -TERM "$server_pid" 2>/dev/null
    kill -TERM $origin 2>/dev/null || true
    wait 2>/dev/null || true
}

say "profiles: $profiles; transports: $transports"
for profile in $profiles; do
    say "profile $profile: fetches of 4 KB, 64 KB, 1 MB: ${reps[$profile]}"
    for transport in $transports; do
        links+=("ab-$profile-$transport")
        run_column "$profile" "$transport" &
        pids+=($!)
    done
done
start=$(date +%s)
for pid in "${pids[@]}"; do wait "$pid" || true; done
pids=()
say "all columns done in $(($(date +%s) - start)) s"
for f in "$tmp"/*.err; do [ -s "$f" ] && { say "$(basename "$f"):"; cat "$f" >&2; }; done
cat "$tmp"/*.tsv | python3 "$here/table.py"
