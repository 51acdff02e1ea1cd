#!/usr/bin/env bash
# Measures the handheld client's local proxy against a direct connection and tinyproxy, in one
# run on one machine: bulk download throughput (1 MB and 10 MB bodies, curl, median of several
# repetitions, every body compared byte for byte) and request rate (ab, 5000 requests of a
# 10 KB page, 50 at a time). Prints a table and PASS or FAIL against the targets; exits 1 on
# FAIL, 2 when the run itself could not be set up.
#
# Usage: bench/proxy/run.sh            (from anywhere; builds build-release in the source tree)
# Environment: BENCH_REPS (curl repetitions per size, default 7), BENCH_REQUESTS (default 5000),
# BENCH_CONCURRENCY (default 50), BENCH_AB_ROUNDS (ab runs per target, default 3), BENCH_JOBS
# (build jobs, default 2), BENCH_BUILD (build folder).
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/../.." && pwd)
build=${BENCH_BUILD:-$root/build-release}
reps=${BENCH_REPS:-7}
requests=${BENCH_REQUESTS:-5000}
concurrency=${BENCH_CONCURRENCY:-50}
ab_rounds=${BENCH_AB_ROUNDS:-3}
jobs=${BENCH_JOBS:-2}
ours_port=8000
# Targets: ours must reach these fractions of tinyproxy's figures.
bulk_target=0.9
rate_target=0.7

say() { echo "bench: $*" >&2; }
die() {
    say "$*"
    exit 2
}

# ---- Tools. The benchmark's own packages are installed here, not with the project's.
missing=()
command -v tinyproxy >/dev/null || missing+=(tinyproxy)
command -v ab >/dev/null || missing+=(apache2-utils)
command -v curl >/dev/null || missing+=(curl)
if [ ${#missing[@]} -gt 0 ]; then
    say "installing ${missing[*]}"
    apt-get install -y "${missing[@]}" >/dev/null 2>&1 ||
        { apt-get update >/dev/null 2>&1 && apt-get install -y "${missing[@]}" >/dev/null; } ||
        die "cannot install ${missing[*]}"
fi
command -v python3 >/dev/null || die "python3 is needed for the origin server"

# ---- Release build of what the device runs. Warnings are not errors here: the compiler's
# optimiser reports false positives at -O3 that the Debug build never sees.
say "building $build"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DHOST_SANITIZE=OFF \
    -DHOST_TESTS=OFF -DHOST_WERROR=OFF >/dev/null
cmake --build "$build" -j "$jobs" --target hostctl halvoran-ppc PocketPlat HPCFull HPCHalf \
    >/dev/null || die "the Release build failed (cmake --build $build to see why)"
hostctl=$build/bin/hostctl

# ---- Everything below runs in one temporary folder and is ended on exit.
tmp=$(mktemp -d /tmp/bench-proxy.XXXXXX)
xvfb_pid="" client_pid="" tinyproxy_pid="" origin_pid=""

stop() {  # stop PID [SECONDS]: SIGTERM, then SIGKILL after the grace time.
    local pid=$1 grace=${2:-5}
    [ -n "$pid" ] || return 0
    kill -TERM "$pid" 2>/dev/null || return 0
    for _ in $(seq 1 $((grace * 20))); do
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.05
    done
    kill -KILL "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
}

cleanup() {
    local program=""
    # hostctl passes SIGTERM on to the client and returns when it has ended; the client itself
    # is named by its parent so that it is ended even when hostctl is not.
    [ -n "$client_pid" ] && program=$(pgrep -P "$client_pid" || true)
    stop "$client_pid" 10
    for pid in $program; do stop "$pid" 2; done
    stop "$tinyproxy_pid"
    stop "$origin_pid"
    stop "$xvfb_pid"
    rm -rf "$tmp"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

free_port() {
    python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

accepts() { (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }

# wait_accept PORT PID SECONDS: true once PORT accepts, false when PID ends or time runs out.
wait_accept() {
    local port=$1 pid=$2
    for _ in $(seq 1 $(($3 * 20))); do
        accepts "$port" && return 0
        kill -0 "$pid" 2>/dev/null || return 1
        sleep 0.05
    done
    return 1
}

# ---- The origin and its files.
mkdir -p "$tmp/www"
head -c 1048576 /dev/urandom >"$tmp/www/file1m"
head -c 10485760 /dev/urandom >"$tmp/www/file10m"
python3 -c '
import sys
row = "<p>The quick brown fox jumps over the lazy dog, again and again.</p>\n"
page = "<html><head><title>10 KB</title></head><body>\n"
tail = "</body></html>\n"
while len(page) + len(row) + len(tail) <= 10240:
    page += row
page += " " * (10240 - len(page) - len(tail)) + tail
sys.stdout.write(page)' >"$tmp/www/page10k"
[ "$(stat -c %s "$tmp/www/page10k")" -eq 10240 ] || die "the page is not 10 KB"

python3 "$here/origin.py" "$tmp/www" "$tmp/origin.port" >"$tmp/origin.log" 2>&1 &
origin_pid=$!
for _ in $(seq 1 100); do
    [ -s "$tmp/origin.port" ] && break
    kill -0 "$origin_pid" 2>/dev/null || break
    sleep 0.05
done
[ -s "$tmp/origin.port" ] || die "the origin did not start: $(cat "$tmp/origin.log")"
origin_port=$(cat "$tmp/origin.port")
origin="http://127.0.0.1:$origin_port"

# ---- tinyproxy, on a port of its own with a configuration of its own.
tinyproxy_port=$(free_port)
cat >"$tmp/tinyproxy.conf" <<EOF
Listen 127.0.0.1
Port $tinyproxy_port
MaxClients 100
Timeout 60
LogLevel Critical
LogFile "$tmp/tinyproxy.log"
EOF
tinyproxy -d -c "$tmp/tinyproxy.conf" >"$tmp/tinyproxy.out" 2>&1 &
tinyproxy_pid=$!
wait_accept "$tinyproxy_port" "$tinyproxy_pid" 10 ||
    die "tinyproxy did not start: $(cat "$tmp/tinyproxy.out")"

# ---- The client on a fresh device.
if accepts "$ours_port"; then
    die "something already listens on 127.0.0.1:$ours_port; it would be measured as ours"
fi
export HOST_DEVICE=$tmp/device
"$hostctl" init "$HOST_DEVICE" >/dev/null || die "hostctl init failed"
"$hostctl" install handheld || die "hostctl install handheld failed"
: >"$tmp/answers"
if [ -z "${DISPLAY:-}" ]; then
    command -v Xvfb >/dev/null || die "no DISPLAY and no Xvfb"
    Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$tmp/display" >/dev/null 2>&1 &
    xvfb_pid=$!
    for _ in $(seq 1 100); do
        [ -s "$tmp/display" ] && break
        kill -0 "$xvfb_pid" 2>/dev/null || break
        sleep 0.05
    done
    [ -s "$tmp/display" ] || die "Xvfb did not start"
    DISPLAY=":$(tr -d '[:space:]' <"$tmp/display")"
    export DISPLAY
fi
HOST_ANSWERS=$tmp/answers "$hostctl" run '\Program Files\Halvoran\Halvoran PPC.exe' \
    >"$tmp/client.log" 2>&1 &
client_pid=$!
ours_runs=1
if ! wait_accept "$ours_port" "$client_pid" 20; then
    ours_runs=0
    say "the client does not accept on 127.0.0.1:$ours_port; ours is not measured"
fi

# ---- Measurements.
targets=(direct tinyproxy)
[ "$ours_runs" = 1 ] && targets+=(ours)
declare -A proxy_of=([direct]="" [tinyproxy]="127.0.0.1:$tinyproxy_port" [ours]="127.0.0.1:$ours_port")
declare -A speeds bad_bodies rps failed problems
for t in direct tinyproxy ours; do bad_bodies[$t]=0; problems[$t]=""; done

# fetch TARGET FILE: one download through TARGET, compared with the origin's file; prints
# bytes per second, or nothing when the download failed or the body differs.
fetch() {
    local t=$1 file=$2 proxy=() speed
    [ -n "${proxy_of[$t]}" ] && proxy=(-x "${proxy_of[$t]}")
    rm -f "$tmp/body"
    speed=$(curl -s --max-time 60 "${proxy[@]}" -o "$tmp/body" -w '%{speed_download}' \
        "$origin/$file") || return 0
    cmp -s "$tmp/body" "$tmp/www/$file" || return 0
    echo "$speed"
}

median() { tr ' ' '\n' | awk 'NF' | sort -g | awk '{ v[NR] = $1 } END {
    if (NR == 0) print "";
    else if (NR % 2) print v[(NR + 1) / 2];
    else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# Each body once through each target first, so that no first-connection cost is measured,
# and the page byte for byte (ab compares only its length).
for t in "${targets[@]}"; do
    for file in page10k file1m; do
        [ -n "$(fetch "$t" "$file")" ] || {
            bad_bodies[$t]=$((bad_bodies[$t] + 1))
            problems[$t]+=" $file-body"
        }
    done
done

# The repetitions take the targets in turn, so that a slow spell of the machine falls on all.
say "bulk downloads: $reps x (1 MB, 10 MB) x ${#targets[@]} targets"
for _ in $(seq 1 "$reps"); do
    for file in file1m file10m; do
        for t in "${targets[@]}"; do
            s=$(fetch "$t" "$file")
            if [ -n "$s" ]; then
                speeds[$t.$file]+=" $s"
            else
                bad_bodies[$t]=$((bad_bodies[$t] + 1))
                problems[$t]+=" $file-body"
            fi
        done
    done
done

# Rounds take the targets in turn as well; the rate is the median of the rounds, failures are
# summed over them.
say "request rate: $ab_rounds x ab -n $requests -c $concurrency per target"
declare -A rates
for round in $(seq 1 "$ab_rounds"); do
    for t in "${targets[@]}"; do
        proxy=()
        [ -n "${proxy_of[$t]}" ] && proxy=(-X "${proxy_of[$t]}")
        out=$tmp/ab.$t.$round
        timeout 300 ab -q -s 30 -n "$requests" -c "$concurrency" "${proxy[@]}" \
            "$origin/page10k" >"$out" 2>&1 || problems[$t]+=" ab-exit-$?"
        r=$(awk '/^Requests per second:/ { print $4 }' "$out")
        f=$(awk '/^Failed requests:/ { print $3 }' "$out")
        complete=$(awk '/^Complete requests:/ { print $3 }' "$out")
        non2xx=$(awk '/^Non-2xx responses:/ { print $3 }' "$out")
        [ "${complete:-0}" = "$requests" ] || problems[$t]+=" complete=${complete:-none}"
        [ -z "$non2xx" ] || problems[$t]+=" non-2xx=$non2xx"
        if [ -n "$r" ] && [ -n "$f" ]; then
            rates[$t]+=" $r"
            failed[$t]=$((${failed[$t]:-0} + f))
        else
            problems[$t]+=" ab-no-result"
        fi
    done
done
for t in "${targets[@]}"; do rps[$t]=$(echo "${rates[$t]:-}" | median); done

# ---- Report.
mib() { [ -n "$1" ] && awk -v v="$1" 'BEGIN { printf "%.1f", v / 1048576 }' || echo "n/a"; }
num() { [ -n "$1" ] && echo "$1" || echo "n/a"; }
ratio() { [ -n "$1" ] && [ -n "$2" ] && awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }' ||
    echo "n/a"; }
declare -A med
for t in direct tinyproxy ours; do
    for file in file1m file10m; do
        med[$t.$file]=$(echo "${speeds[$t.$file]:-}" | median)
    done
done

echo
echo "Local proxy benchmark ($(date -u '+%Y-%m-%d %H:%M UTC'), nproc $(nproc))"
echo "origin 127.0.0.1:$origin_port, tinyproxy $(tinyproxy -v 2>&1 | awk '{ print $2 }') on" \
    "127.0.0.1:$tinyproxy_port, ours on 127.0.0.1:$ours_port"
echo
fmt='%-40s %10s %10s %10s %15s\n'
# shellcheck disable=SC2059
{
    printf "$fmt" "" direct tinyproxy ours "ours/tinyproxy"
    printf "$fmt" "1 MB download, MiB/s (median of $reps)" "$(mib "${med[direct.file1m]}")" \
        "$(mib "${med[tinyproxy.file1m]}")" "$(mib "${med[ours.file1m]}")" \
        "$(ratio "${med[ours.file1m]}" "${med[tinyproxy.file1m]}")"
    printf "$fmt" "10 MB download, MiB/s (median of $reps)" "$(mib "${med[direct.file10m]}")" \
        "$(mib "${med[tinyproxy.file10m]}")" "$(mib "${med[ours.file10m]}")" \
        "$(ratio "${med[ours.file10m]}" "${med[tinyproxy.file10m]}")"
    printf "$fmt" "10 KB page, requests/s (median of $ab_rounds)" "$(num "${rps[direct]:-}")" \
        "$(num "${rps[tinyproxy]:-}")" "$(num "${rps[ours]:-}")" \
        "$(ratio "${rps[ours]:-}" "${rps[tinyproxy]:-}")"
    printf "$fmt" "failed requests (of $((ab_rounds * requests)))" "$(num "${failed[direct]:-}")" \
        "$(num "${failed[tinyproxy]:-}")" "$(num "${failed[ours]:-}")" ""
    printf "$fmt" "bodies not byte-exact" "${bad_bodies[direct]}" "${bad_bodies[tinyproxy]}" \
        "$([ "$ours_runs" = 1 ] && echo "${bad_bodies[ours]}" || echo n/a)" ""
}
echo

verdict=PASS
check() {  # check DESCRIPTION CONDITION-RESULT
    if [ "$2" = 1 ]; then
        echo "  ok    $1"
    else
        echo "  FAIL  $1"
        verdict=FAIL
    fi
}
at_least() { [ -n "$1" ] && [ -n "$2" ] && awk -v a="$1" -v b="$2" -v f="$3" \
    'BEGIN { exit !(a >= f * b) }' && echo 1 || echo 0; }

for t in direct tinyproxy; do
    [ -z "${problems[$t]}" ] && [ "${failed[$t]:-x}" = 0 ] && [ "${bad_bodies[$t]}" = 0 ] &&
        ok=1 || ok=0
    check "$t ran cleanly (a baseline with errors makes the comparison void)${problems[$t]}" "$ok"
done
check "ours accepts on 127.0.0.1:$ours_port" "$ours_runs"
if [ "$ours_runs" = 1 ]; then
    check "ours 1 MB throughput >= $bulk_target x tinyproxy" \
        "$(at_least "${med[ours.file1m]}" "${med[tinyproxy.file1m]}" $bulk_target)"
    check "ours 10 MB throughput >= $bulk_target x tinyproxy" \
        "$(at_least "${med[ours.file10m]}" "${med[tinyproxy.file10m]}" $bulk_target)"
    check "ours request rate >= $rate_target x tinyproxy" \
        "$(at_least "${rps[ours]:-}" "${rps[tinyproxy]:-}" $rate_target)"
    check "ours: zero failed requests" "$([ "${failed[ours]:-x}" = 0 ] && echo 1 || echo 0)"
    check "ours: every body byte-exact" "$([ "${bad_bodies[ours]}" = 0 ] && echo 1 || echo 0)"
    [ -z "${problems[ours]}" ] || check "ours ran cleanly:${problems[ours]}" 0
fi
echo
echo "$verdict"
if [ "$verdict" != PASS ]; then
    for t in "${targets[@]}"; do
        [ "${failed[$t]:-0}" = 0 ] || {
            echo "--- ab through $t:"
            sed -n '/^Failed/,/^Total transferred/p' "$tmp"/ab."$t".*
        }
    done
    [ "$ours_runs" = 1 ] || { echo "--- client output:"; tail -n 20 "$tmp/client.log"; }
    exit 1
fi
