#!/usr/bin/env bash
# Measures the handheld client's local proxy against a direct connection and tinyproxy, in one
# run on one machine, with nginx as the origin: bulk download throughput (1 MB and 10 MB bodies,
# curl to /dev/null, median of several repetitions; every body compared byte for byte on a
# download of its own), request rate with a new connection per request (ab, 50 and 500 at a
# time) and on kept-alive connections (ab -k and wrk, 50 at a time), the time of each of ten
# requests on one kept-alive connection, the client's descriptors on its registry after the
# bursts, and ab -k with 400 connections while the client may hold 1024 descriptors. Prints a
# table and PASS or FAIL against the targets; exits 1 on FAIL, 2 when the run itself could not
# be set up.
#
# Usage: bench/proxy/run.sh            (from anywhere; builds build-release in the source tree)
# Environment: BENCH_REPS (curl repetitions per size, default 7), BENCH_REQUESTS (ab requests per
# round, default 5000), BENCH_AB_ROUNDS (rounds per target, default 3), BENCH_WRK_SECONDS (length
# of a wrk round, default 3), BENCH_JOBS (build jobs, default 2), BENCH_BUILD (build folder),
# BENCH_SHARED_CPUS (1: the proxies share every processor with the origin and the load tools).
#
# With four processors or more, the proxies (ours and tinyproxy) run on the first half of the
# processors this script may use, and nginx, Xvfb and the load tools (ab, wrk, curl) on the
# other half. On processors shared with them, a proxy's request rate says mostly how fast the
# machine runs wrk, nginx and the kernel's loopback work for all of them, not how many requests
# the proxy can answer.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/../.." && pwd)
build=${BENCH_BUILD:-$root/build-release}
reps=${BENCH_REPS:-7}
requests=${BENCH_REQUESTS:-5000}
ab_rounds=${BENCH_AB_ROUNDS:-3}
wrk_seconds=${BENCH_WRK_SECONDS:-3}
jobs=${BENCH_JOBS:-2}
ours_port=8000
# Targets: ours against tinyproxy (bulk, a new connection per request) and against a direct
# connection (kept-alive connections).
bulk_target=2
rate_target=1.5
keepalive_target=0.5
# Each of ten requests on one kept-alive connection through ours takes less than this (s).
latency_target=0.010
# Descriptors that the client may hold on its registry and its log after the bursts.
registry_fd_target=64
# ab -k through ours while the client may hold this many descriptors (two per connection).
limited_fds=1024
limited_concurrency=400
limited_requests=20000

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
command -v nginx >/dev/null || missing+=(nginx)
command -v wrk >/dev/null || missing+=(wrk)
command -v prlimit >/dev/null || missing+=(util-linux)
command -v taskset >/dev/null || missing+=(util-linux)
if [ ${#missing[@]} -gt 0 ]; then
    say "installing ${missing[*]}"
    apt-get install -y "${missing[@]}" >/dev/null 2>&1 ||
        { apt-get update >/dev/null 2>&1 && apt-get install -y "${missing[@]}" >/dev/null; } ||
        die "cannot install ${missing[*]}"
fi
command -v python3 >/dev/null || die "python3 is needed to find free ports"
# 500 connections at once need more descriptors than the usual 1024, in ab and in the servers.
ulimit -n 65536 2>/dev/null || ulimit -n "$(ulimit -Hn)" 2>/dev/null || true
[ "$(ulimit -n)" -ge 4096 ] || die "at least 4096 descriptors are needed (ulimit -n)"

# ---- Where the proxies and the load run: two halves of the processors this script may use.
proxy_cpus="" load_cpus="" cpu_count=$(nproc)
if [ "${BENCH_SHARED_CPUS:-0}" != 1 ]; then
    read -r proxy_cpus load_cpus < <(python3 -c '
import os
cpus = sorted(os.sched_getaffinity(0))
if len(cpus) >= 4:
    half = len(cpus) // 2
    print(",".join(map(str, cpus[:half])), ",".join(map(str, cpus[half:])))') || true
fi
# Put before a command that is to run on the proxies' processors (nothing when shared). taskset
# runs the command in its own process, so that $! names the proxy itself.
on_proxy_cpus=()
[ -n "$proxy_cpus" ] && on_proxy_cpus=(taskset -c "$proxy_cpus")

# ---- Release build of what the device runs. Warnings are not errors here: the compiler's
# optimiser reports false positives at -O3 that the Debug build never sees.
say "building $build"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DHOST_SANITIZE=OFF \
    -DHOST_TESTS=OFF -DHOST_WERROR=OFF >/dev/null
cmake --build "$build" -j "$jobs" --target hostctl hostbrowse halvoran-ppc PocketPlat HPCFull HPCHalf \
    >/dev/null || die "the Release build failed (cmake --build $build to see why)"
hostctl=$build/bin/hostctl

# Everything this script starts from here on runs on the load's processors, unless started
# behind on_proxy_cpus.
if [ -n "$load_cpus" ]; then
    taskset -p -c "$load_cpus" $$ >/dev/null || die "cannot move the script to processors $load_cpus"
fi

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
mkdir -p "$tmp/www" "$tmp/nginx"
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

# The run's own nginx: the files of $tmp/www on 127.0.0.1, kept-alive connections, sendfile, no
# access log; everything it writes stays in $tmp/nginx.
origin_port=$(free_port)
{
    [ "$(id -u)" -eq 0 ] && echo "user root;"
    cat <<CONF
worker_processes 2;
pid $tmp/nginx/nginx.pid;
error_log $tmp/nginx/error.log crit;
events { worker_connections 4096; }
http {
    access_log off;
    sendfile on;
    keepalive_requests 1000000;
    client_body_temp_path $tmp/nginx/body;
    proxy_temp_path $tmp/nginx/proxy;
    fastcgi_temp_path $tmp/nginx/fastcgi;
    uwsgi_temp_path $tmp/nginx/uwsgi;
    scgi_temp_path $tmp/nginx/scgi;
    default_type application/octet-stream;
    server {
        listen 127.0.0.1:$origin_port backlog=4096;
        root $tmp/www;
    }
}
CONF
} >"$tmp/nginx/nginx.conf"
nginx -p "$tmp/nginx" -c "$tmp/nginx/nginx.conf" -g 'daemon off;' >"$tmp/origin.log" 2>&1 &
origin_pid=$!
wait_accept "$origin_port" "$origin_pid" 10 || die "nginx did not start: $(cat "$tmp/origin.log")"
origin="http://127.0.0.1:$origin_port"

# ---- tinyproxy, on a port of its own with a configuration of its own.
tinyproxy_port=$(free_port)
cat >"$tmp/tinyproxy.conf" <<CONF
Listen 127.0.0.1
Port $tinyproxy_port
MaxClients 1024
Timeout 60
LogLevel Critical
LogFile "$tmp/tinyproxy.log"
CONF
"${on_proxy_cpus[@]}" tinyproxy -d -c "$tmp/tinyproxy.conf" >"$tmp/tinyproxy.out" 2>&1 &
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
    # The tests' display script: a display number of its own with its lock file, so that a
    # benchmark in a network namespace of its own takes no other server's socket file.
    source "$root/scripts/xvfb.sh"
    start_xvfb || die "no DISPLAY, and Xvfb did not start"
fi
HOST_ANSWERS=$tmp/answers "${on_proxy_cpus[@]}" "$hostctl" run '\Program Files\Halvoran\Halvoran PPC.exe' \
    >"$tmp/client.log" 2>&1 &
client_pid=$!
ours_runs=1
program_pid=""
if wait_accept "$ours_port" "$client_pid" 20; then
    program_pid=$(pgrep -P "$client_pid" | head -n 1 || true)
    [ -n "$program_pid" ] || die "the client program is not a child of hostctl"
else
    ours_runs=0
    say "the client does not accept on 127.0.0.1:$ours_port; ours is not measured"
fi

# ---- Measurements.
targets=(direct tinyproxy)
[ "$ours_runs" = 1 ] && targets+=(ours)
declare -A proxy_of=([direct]="" [tinyproxy]="127.0.0.1:$tinyproxy_port" [ours]="127.0.0.1:$ours_port")
declare -A speeds bad_bodies failed closed problems rates rps cpu answered
# The process whose processor time is counted per answer: the proxy (none for direct).
declare -A pid_of=([direct]="" [tinyproxy]="$tinyproxy_pid" [ours]="$program_pid")
for t in direct tinyproxy ours; do bad_bodies[$t]=0; problems[$t]=""; done

# check TARGET FILE: one download through TARGET compared with the origin's file byte for byte;
# false when it failed or differs.
check() {
    local t=$1 file=$2 proxy=()
    [ -n "${proxy_of[$t]}" ] && proxy=(-x "${proxy_of[$t]}")
    rm -f "$tmp/body"
    curl -s --max-time 60 "${proxy[@]}" -o "$tmp/body" "$origin/$file" || return 1
    cmp -s "$tmp/body" "$tmp/www/$file"
}

# fetch TARGET FILE: one download through TARGET to /dev/null; prints bytes per second, or
# nothing when the download failed or its length differs.
fetch() {
    local t=$1 file=$2 proxy=() out
    [ -n "${proxy_of[$t]}" ] && proxy=(-x "${proxy_of[$t]}")
    out=$(curl -s --max-time 60 "${proxy[@]}" -o /dev/null \
        -w '%{http_code} %{size_download} %{speed_download}' "$origin/$file") || return 0
    read -r code size speed <<<"$out"
    [ "$code" = 200 ] && [ "$size" = "$(stat -c %s "$tmp/www/$file")" ] && echo "$speed"
    return 0
}

median() { tr ' ' '\n' | awk 'NF' | sort -g | awk '{ v[NR] = $1 } END {
    if (NR == 0) print "";
    else if (NR % 2) print v[(NR + 1) / 2];
    else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# Each body once through each target, byte for byte (ab and the timed downloads compare only
# lengths); this also keeps a first connection's cost out of the timings.
for t in "${targets[@]}"; do
    for file in page10k file1m file10m; do
        check "$t" "$file" || {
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
                problems[$t]+=" $file-length"
            fi
        done
    done
done

# run_ab TARGET ROW ROUND AB-ARGS...: one ab run of $requests requests of the page; its rate goes
# to rates[TARGET.ROW], its failures to failed[TARGET].
run_ab() {
    local t=$1 row=$2 round=$3 proxy=() out r f complete non2xx
    shift 3
    [ -n "${proxy_of[$t]}" ] && proxy=(-X "${proxy_of[$t]}")
    out=$tmp/ab.$t.$row.$round
    timeout 300 ab -q -s 30 -n "$requests" "$@" "${proxy[@]}" "$origin/page10k" >"$out" 2>&1 ||
        problems[$t]+=" ab-$row-exit-$?"
    r=$(awk '/^Requests per second:/ { print $4 }' "$out")
    f=$(awk '/^Failed requests:/ { print $3 }' "$out")
    complete=$(awk '/^Complete requests:/ { print $3 }' "$out")
    non2xx=$(awk '/^Non-2xx responses:/ { print $3 }' "$out")
    [ "${complete:-0}" = "$requests" ] || problems[$t]+=" $row-complete=${complete:-none}"
    [ -z "$non2xx" ] || problems[$t]+=" $row-non-2xx=$non2xx"
    if [ -n "$r" ] && [ -n "$f" ]; then
        rates[$t.$row]+=" $r"
        failed[$t]=$((${failed[$t]:-0} + f))
    else
        problems[$t]+=" $row-no-result"
    fi
}

# run_wrk TARGET ROW CONNECTIONS [close]: wrk with CONNECTIONS connections for $wrk_seconds s;
# its rate goes to rates[TARGET.ROW]. wrk runs four threads, so that the load it makes does not
# cap the figures as the single thread of ab does. Through a proxy every request names the
# origin in absolute form. Kept-alive rows: wrk counts a connection that the server closes after
# an answer as a read error; tinyproxy closes every connection so; those are counted apart from
# the failures. With "close" every request asks for "Connection: close" and a new connection:
# a read error is then only the end of a connection, so read errors are neither failures nor
# closes there (wrk counts only whole answers in its rate).
run_wrk() {
    local t=$1 row=$2 connections=$3 mode=${4:-} out r errors reads path=/page10k before after n
    local url=$origin/page10k script=$tmp/wrk.$t.$row.lua header=""
    out=$tmp/wrk.$t.$row
    [ "$mode" = close ] && header='Connection: close\r\n'
    if [ -n "${proxy_of[$t]}" ]; then
        url=http://${proxy_of[$t]}/
        path=$origin/page10k
    fi
    printf 'request = function()\n  return "GET %s HTTP/1.1\\r\\nHost: 127.0.0.1:%s\\r\\n%s\\r\\n"\nend\n' \
        "$path" "$origin_port" "$header" >"$script"
    before=$(cpu_ticks "${pid_of[$t]}")
    timeout 120 wrk -t 4 -c "$connections" -d "${wrk_seconds}s" --timeout 10s -s "$script" \
        "$url" >"$out" 2>&1 || problems[$t]+=" wrk-$row-exit-$?"
    after=$(cpu_ticks "${pid_of[$t]}")
    n=$(awk '/ requests in / { print $1 }' "$out")
    if [ -n "$before" ] && [ -n "$after" ] && [ -n "$n" ]; then
        cpu[$t.$row]=$((${cpu[$t.$row]:-0} + after - before))
        answered[$t.$row]=$((${answered[$t.$row]:-0} + n))
    fi
    r=$(awk '/^Requests\/sec:/ { print $2 }' "$out")
    errors=$(tr -d ',' <"$out" | awk '/Socket errors:/ { s += $4 + $8 + $10 }
        /Non-2xx/ { s += $5 } END { print s + 0 }')
    reads=$(tr -d ',' <"$out" | awk '/Socket errors:/ { s += $6 } END { print s + 0 }')
    [ "$mode" = close ] && reads=0
    if [ -n "$r" ]; then
        rates[$t.$row]+=" $r"
        failed[$t]=$((${failed[$t]:-0} + errors))
        closed[$t]=$((${closed[$t]:-0} + reads))
    else
        problems[$t]+=" wrk-$row-no-result"
    fi
}

# cpu_ticks PID: the processor time PID has used so far, all its threads together, in clock
# ticks; nothing for no PID.
cpu_ticks() {
    [ -n "$1" ] && [ -r "/proc/$1/stat" ] || return 0
    # The name in parentheses may hold blanks: the fields are counted after it.
    sed 's/^.*) //' "/proc/$1/stat" | awk '{ print $12 + $13 }'
}

# Rounds take the targets in turn as well; each rate is the median of the rounds, failures are
# summed over all of them.
say "request rates: $ab_rounds rounds of ab -c 50, ab -c 500, wrk -c 50 and -c 500 with a new" \
    "connection each, ab -k -c 50 and wrk -c 50 per target"
for round in $(seq 1 "$ab_rounds"); do
    for t in "${targets[@]}"; do run_ab "$t" c50 "$round" -c 50; done
    for t in "${targets[@]}"; do run_ab "$t" c500 "$round" -c 500; done
    for t in "${targets[@]}"; do run_wrk "$t" n50 50 close; done
    for t in "${targets[@]}"; do run_wrk "$t" n500 500 close; done
    for t in "${targets[@]}"; do run_ab "$t" k50 "$round" -k -c 50; done
    for t in "${targets[@]}"; do run_wrk "$t" wrk 50; done
done
for t in "${targets[@]}"; do
    for row in c50 c500 n50 n500 k50 wrk; do
        rps[$t.$row]=$(echo "${rates[$t.$row]:-}" | median)
    done
done

# Ours alone: ten requests on one kept-alive connection, the client's descriptors on its registry
# after the bursts above, and ab -k with 400 connections under 1024 descriptors.
latency_max="" registry_fds="" limited_failed="" limited_ok=0
if [ "$ours_runs" = 1 ]; then
    urls=()
    for _ in $(seq 1 10); do urls+=(-o /dev/null "$origin/page10k"); done
    curl -s --max-time 30 -x "127.0.0.1:$ours_port" -w '%{time_total} %{num_connects}\n' \
        "${urls[@]}" >"$tmp/latency" || problems[ours]+=" latency-curl"
    latency_max=$(awk '{ if ($1 > m) m = $1 } END { print m }' "$tmp/latency")
    [ "$(awk '{ n += $2 } END { print n }' "$tmp/latency")" = 1 ] ||
        problems[ours]+=" latency-not-one-connection"
    registry_fds=$(find "/proc/$program_pid/fd" \( -lname '*/registry.db' -o \
        -lname '*/registry.db-wal' \) 2>/dev/null | wc -l)
    prlimit --pid "$program_pid" --nofile=$limited_fds:$limited_fds || problems[ours]+=" prlimit"
    say "ab -k -c $limited_concurrency through ours under $limited_fds descriptors"
    out=$tmp/ab.limited
    timeout 300 ab -q -s 30 -k -n $limited_requests -c $limited_concurrency \
        -X "127.0.0.1:$ours_port" "$origin/page10k" >"$out" 2>&1 ||
        problems[ours]+=" ab-limited-exit-$?"
    limited_failed=$(awk '/^Failed requests:/ { print $3 }' "$out")
    complete=$(awk '/^Complete requests:/ { print $3 }' "$out")
    non2xx=$(awk '/^Non-2xx responses:/ { print $3 }' "$out")
    [ "${complete:-0}" = $limited_requests ] && [ "${limited_failed:-x}" = 0 ] &&
        [ -z "$non2xx" ] && limited_ok=1
fi

# ---- Report.
mib() { [ -n "$1" ] && awk -v v="$1" 'BEGIN { printf "%.1f", v / 1048576 }' || echo "n/a"; }
num() { [ -n "$1" ] && awk -v v="$1" 'BEGIN { printf "%.0f", v }' || echo "n/a"; }
ratio() { [ -n "$1" ] && [ -n "$2" ] && awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }' ||
    echo "n/a"; }
declare -A med
for t in direct tinyproxy ours; do
    for file in file1m file10m; do
        med[$t.$file]=$(echo "${speeds[$t.$file]:-}" | median)
    done
done

echo
echo "Local proxy benchmark ($(date -u '+%Y-%m-%d %H:%M UTC'), nproc $cpu_count)"
if [ -n "$proxy_cpus" ]; then
    echo "proxies on processors $proxy_cpus; origin and load tools on processors $load_cpus"
else
    echo "proxies, origin and load tools share the processors"
fi
echo "origin nginx $(nginx -v 2>&1 | sed 's/.*nginx\///') on 127.0.0.1:$origin_port, tinyproxy" \
    "$(tinyproxy -v 2>&1 | awk '{ print $2 }') on 127.0.0.1:$tinyproxy_port, ours on" \
    "127.0.0.1:$ours_port"
echo
fmt='%-50s %9s %9s %9s %8s %8s\n'
row() {  # row LABEL DIRECT TINYPROXY OURS
    printf "$fmt" "$1" "$2" "$3" "$4" "$(ratio "$5" "$6")" "$(ratio "$5" "$7")"
}
# shellcheck disable=SC2059
{
    printf "$fmt" "" direct tinyproxy ours "ours/tp" "ours/dir"
    for file in file1m file10m; do
        label="${file#file} download, MiB/s (median of $reps)"
        row "${label/m /MB }" "$(mib "${med[direct.$file]}")" "$(mib "${med[tinyproxy.$file]}")" \
            "$(mib "${med[ours.$file]}")" "${med[ours.$file]}" "${med[tinyproxy.$file]}" \
            "${med[direct.$file]}"
    done
    for r in c50:"new connection each (ab), 50 at once" \
        c500:"new connection each (ab), 500 at once" \
        n50:"new connection each (wrk), 50 at once" \
        n500:"new connection each (wrk), 500 at once" \
        k50:"kept alive (ab -k), 50 at once" wrk:"kept alive (wrk), 50 at once"; do
        key=${r%%:*}
        row "10 KB page req/s, ${r#*:}" "$(num "${rps[direct.$key]:-}")" \
            "$(num "${rps[tinyproxy.$key]:-}")" "$(num "${rps[ours.$key]:-}")" \
            "${rps[ours.$key]:-}" "${rps[tinyproxy.$key]:-}" "${rps[direct.$key]:-}"
    done
    per_answer() {  # per_answer TARGET.ROW: the proxy's processor microseconds per answer
        [ -n "${cpu[$1]:-}" ] && [ "${answered[$1]:-0}" -gt 0 ] &&
            awk -v c="${cpu[$1]}" -v n="${answered[$1]}" -v hz="$(getconf CLK_TCK)" \
                'BEGIN { printf "%.0f", c * 1e6 / hz / n }' || echo ""
    }
    for key in n50 n500; do
        tp=$(per_answer tinyproxy.$key)
        us=$(per_answer ours.$key)
        printf "$fmt" "proxy CPU us per answer, new connection (wrk), ${key#n}" "" "${tp:-n/a}" \
            "${us:-n/a}" "$(ratio "$us" "$tp")" ""
    done
    printf "$fmt" "failed requests (ab and wrk)" "${failed[direct]:-n/a}" \
        "${failed[tinyproxy]:-n/a}" "${failed[ours]:-n/a}" "" ""
    printf "$fmt" "kept-alive connections closed (wrk)" "${closed[direct]:-n/a}" \
        "${closed[tinyproxy]:-n/a}" "${closed[ours]:-n/a}" "" ""
    printf "$fmt" "bodies not byte-exact or of other length" "${bad_bodies[direct]}" \
        "${bad_bodies[tinyproxy]}" "$([ "$ours_runs" = 1 ] && echo "${bad_bodies[ours]}" || echo n/a)" \
        "" ""
}
if [ "$ours_runs" = 1 ]; then
    echo
    echo "ours: slowest of ten 10 KB requests on one kept-alive connection:" \
        "$(awk -v v="$latency_max" 'BEGIN { printf "%.2f ms", v * 1000 }')"
    echo "ours: descriptors on registry.db and its -wal after the bursts: $registry_fds"
    echo "ours: ab -k -c $limited_concurrency -n $limited_requests under ulimit -n $limited_fds:" \
        "${limited_failed:-n/a} failed"
fi
echo

verdict=PASS
expect() {  # expect DESCRIPTION CONDITION-RESULT
    if [ "$2" = 1 ]; then
        echo "  ok    $1"
    else
        echo "  FAIL  $1"
        verdict=FAIL
    fi
}
at_least() { [ -n "$1" ] && [ -n "$2" ] && awk -v a="$1" -v b="$2" -v f="$3" \
    'BEGIN { exit !(a >= f * b) }' && echo 1 || echo 0; }
below() { [ -n "$1" ] && awk -v a="$1" -v b="$2" 'BEGIN { exit !(a < b) }' && echo 1 || echo 0; }

for t in direct tinyproxy; do
    [ -z "${problems[$t]}" ] && [ "${failed[$t]:-x}" = 0 ] && [ "${bad_bodies[$t]}" = 0 ] &&
        ok=1 || ok=0
    expect "$t ran cleanly (a baseline with errors makes the comparison void)${problems[$t]}" "$ok"
done
expect "ours accepts on 127.0.0.1:$ours_port" "$ours_runs"
if [ "$ours_runs" = 1 ]; then
    for file in file1m file10m; do
        expect "ours ${file#file} throughput >= $bulk_target x tinyproxy" \
            "$(at_least "${med[ours.$file]}" "${med[tinyproxy.$file]}" $bulk_target)"
    done
    for key in n50 n500; do
        expect "ours request rate (wrk, ${key#n} at once) >= $rate_target x tinyproxy" \
            "$(at_least "${rps[ours.$key]:-}" "${rps[tinyproxy.$key]:-}" $rate_target)"
    done
    for key in k50 wrk; do
        expect "ours kept-alive request rate ($key) >= $keepalive_target x direct" \
            "$(at_least "${rps[ours.$key]:-}" "${rps[direct.$key]:-}" $keepalive_target)"
    done
    expect "ours: each of ten kept-alive requests < ${latency_target}s" \
        "$(below "$latency_max" $latency_target)"
    expect "ours: <= $registry_fd_target descriptors on the registry" \
        "$([ -n "$registry_fds" ] && [ "$registry_fds" -le $registry_fd_target ] && echo 1 || echo 0)"
    expect "ours: ab -k -c $limited_concurrency under ulimit -n $limited_fds without failures" \
        "$limited_ok"
    expect "ours: zero failed requests" "$([ "${failed[ours]:-x}" = 0 ] && echo 1 || echo 0)"
    expect "ours: kept-alive connections stay open" \
        "$([ "${closed[ours]:-x}" = 0 ] && echo 1 || echo 0)"
    expect "ours: every body byte-exact" "$([ "${bad_bodies[ours]}" = 0 ] && echo 1 || echo 0)"
    [ -z "${problems[ours]}" ] || expect "ours ran cleanly:${problems[ours]}" 0
fi
echo
echo "$verdict"
if [ "$verdict" != PASS ]; then
    for t in "${targets[@]}"; do
        [ "${failed[$t]:-0}" = 0 ] || {
            echo "--- failures through $t:"
            sed -n '/^Failed/,/^Total transferred/p' "$tmp"/ab."$t".* 2>/dev/null || true
            grep -h -A1 'Socket errors\|Non-2xx' "$tmp"/wrk."$t".{n50,n500,wrk} 2>/dev/null || true
        }
    done
    [ -s "$tmp/ab.limited" ] && [ "$limited_ok" != 1 ] && {
        echo "--- ab under $limited_fds descriptors:"
        sed -n '/^Complete/,/^Total transferred/p' "$tmp/ab.limited"
    }
    [ "$ours_runs" = 1 ] || { echo "--- client output:"; tail -n 20 "$tmp/client.log"; }
    exit 1
fi
