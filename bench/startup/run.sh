#!/usr/bin/env bash
# Measures how long the handheld client takes from its start ("hostctl run") until its local
# proxy accepts on 127.0.0.1:8000, against how long the host takes to start and end the
# smallest program through "hostctl run" (bench/startup/noop.cpp), with hyperfine, in one run on
# one machine, on a Release build. Prints hyperfine's figures and a table of both and of the
# client's own part (the difference of the medians).
#
# Usage: bench/startup/run.sh          (from anywhere; builds build-release in the source tree)
# Environment: BENCH_RUNS (timed runs of each, default 20), BENCH_WARMUP (untimed runs first,
# default 3), BENCH_JOBS (build jobs, default 2), BENCH_BUILD (build folder).
#
# The client listens on the fixed port 8000: on a shared machine run it in a network namespace
# of its own, `unshare -n bash -c 'ip link set lo up; bash bench/startup/run.sh'`.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
client_path='\Program Files\Halvoran\Halvoran PPC.exe'
noop_path='\Program Files\Bench\noop.exe'
port=8000

accepts() { { : <>"/dev/tcp/127.0.0.1/$port"; } 2>/dev/null; }

# ---- The commands that hyperfine runs, each in a shell of its own, so that both figures
# include the same shell around hostctl.
case "${1:-}" in
client)  # client HOSTCTL PIDFILE: starts the client and returns once its proxy accepts.
    "$2" run "$client_path" </dev/null >/dev/null 2>&1 &
    pid=$!
    echo "$pid" >"$3"
    # Waits of 1 ms on a pipe that never has data: no process is started between looks.
    fifo=$(mktemp -u /tmp/bench-startup-wait.XXXXXX)
    mkfifo "$fifo"
    exec 9<>"$fifo"
    rm -f "$fifo"
    until accepts; do
        kill -0 "$pid" 2>/dev/null || exit 1
        read -r -t 0.001 -u 9 || true
    done
    exit 0
    ;;
noop)  # noop HOSTCTL: starts the smallest program and returns when it has ended.
    exec "$2" run "$noop_path"
    ;;
stop)  # stop PIDFILE: ends the client that "client" left running, and waits for its end.
    [ -s "$2" ] || exit 0
    pid=$(cat "$2")
    rm -f "$2"
    # hostctl passes SIGTERM on to the client and ends with it.
    kill -TERM "$pid" 2>/dev/null || exit 0
    for _ in $(seq 1 2000); do
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.005
    done
    until ! accepts; do sleep 0.005; done
    exit 0
    ;;
esac

root=$(cd "$here/../.." && pwd)
build=${BENCH_BUILD:-$root/build-release}
runs=${BENCH_RUNS:-20}
warmup=${BENCH_WARMUP:-3}
jobs=${BENCH_JOBS:-2}

say() { echo "bench: $*" >&2; }
die() {
    say "$*"
    exit 2
}

# ---- Tools. The benchmark's own packages are installed here, not with the project's.
missing=()
command -v hyperfine >/dev/null || missing+=(hyperfine)
command -v Xvfb >/dev/null || missing+=(xvfb)
command -v python3 >/dev/null || missing+=(python3)
if [ ${#missing[@]} -gt 0 ]; then
    say "installing ${missing[*]}"
    apt-get install -y "${missing[@]}" >/dev/null 2>&1 ||
        { apt-get update >/dev/null 2>&1 && apt-get install -y "${missing[@]}" >/dev/null; } ||
        die "cannot install ${missing[*]}"
fi
accepts && die "something already listens on 127.0.0.1:$port"

# ---- Release build of what the device runs (warnings are not errors, as in bench/proxy).
say "building $build"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DHOST_SANITIZE=OFF \
    -DHOST_TESTS=OFF -DHOST_WERROR=OFF >/dev/null
cmake --build "$build" -j "$jobs" --target hostctl hostbrowse halvoran-ppc PocketPlat HPCFull \
    HPCHalf startup_noop >/dev/null || die "the Release build failed (cmake --build $build)"
hostctl=$build/bin/hostctl

# ---- A fresh device in one temporary folder, removed at the end with all it started.
tmp=$(mktemp -d /tmp/bench-startup.XXXXXX)
xvfb_pid=""
cleanup() {
    bash "$here/run.sh" stop "$tmp/client.pid" || true
    [ -n "$xvfb_pid" ] && { kill "$xvfb_pid" 2>/dev/null || true; wait "$xvfb_pid" 2>/dev/null || true; }
    rm -rf "$tmp"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

export HOST_DEVICE=$tmp/device
: >"$tmp/answers"
export HOST_ANSWERS=$tmp/answers
"$hostctl" init >/dev/null
"$hostctl" install handheld || die "cannot install the client"
noop=$("$hostctl" path "$noop_path")
mkdir -p "$(dirname "$noop")"
cp "$build/bin/startup_noop" "$noop"
"$hostctl" run "$noop_path" || die "the smallest program does not run"
if [ -z "${DISPLAY:-}" ]; then
    source "$root/scripts/xvfb.sh"
    start_xvfb || die "cannot start Xvfb"
fi

# ---- Both, in one hyperfine run: the warm-up runs of the client take its first start (server
# discovery, the settings it creates) out of the figures.
say "measuring: $runs runs each after $warmup warm-up runs"
hyperfine --style basic --warmup "$warmup" --runs "$runs" --export-json "$tmp/times.json" \
    --prepare "bash '$here/run.sh' stop '$tmp/client.pid'" \
    -n "client: start to listening" "bash '$here/run.sh' client '$hostctl' '$tmp/client.pid'" \
    -n "host: the smallest program" "bash '$here/run.sh' noop '$hostctl'"
bash "$here/run.sh" stop "$tmp/client.pid"

python3 - "$tmp/times.json" <<'PY'
import json, statistics, sys
results = json.load(open(sys.argv[1]))["results"]
rows = []
for r in results:
    t = [x * 1000 for x in r["times"]]
    rows.append((r["command"], statistics.median(t), statistics.mean(t), min(t), max(t)))
print()
print("| %-28s | %8s | %8s | %8s | %8s |" % ("ms", "median", "mean", "min", "max"))
print("|%s|%s|%s|%s|%s|" % ("-" * 30, "-" * 10, "-" * 10, "-" * 10, "-" * 10))
for name, med, mean, lo, hi in rows:
    print("| %-28s | %8.1f | %8.1f | %8.1f | %8.1f |" % (name, med, mean, lo, hi))
print("| %-28s | %8.1f |          |          |          |" %
      ("client's own part (medians)", rows[0][1] - rows[1][1]))
PY
