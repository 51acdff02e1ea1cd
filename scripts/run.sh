#!/usr/bin/env bash
# Prepares the default device, installs the handheld client into it and runs the client in the
# foreground until Ctrl-C, which the client takes as a request to end in its own order.
# Usage: run.sh BUILD [CLIENT-ARGUMENTS...]
set -euo pipefail
build=${1:-build}
shift || true
hostctl="$build/bin/hostctl"
# The device every program started here works on (hostctl's default when HOST_DEVICE is unset).
export HOST_DEVICE="${HOST_DEVICE:-${XDG_STATE_HOME:-$HOME/.local/state}/halvoran/device}"
"$hostctl" init
"$hostctl" install handheld

source "$(dirname "$0")/xvfb.sh"
# The processes of the device that are still running, this script's own shells aside: what the
# client started (the browser, rasd), which would outlive the run.
device_processes() {
    local environ pid
    for environ in /proc/[0-9]*/environ; do
        pid=${environ#/proc/}
        pid=${pid%/environ}
        case $pid in $$ | "$BASHPID" | "$xvfb_pid") continue ;; esac
        { tr '\0' '\n' <"$environ"; } 2>/dev/null | grep -qxF "HOST_DEVICE=$HOST_DEVICE" &&
            echo "$pid"
    done
    return 0
}
cleanup() {
    local left
    left=$(device_processes)
    if [ -n "$left" ]; then
        echo "run: ending what the client left running:" \
            "$(for p in $left; do cat "/proc/$p/comm" 2>/dev/null; done | sort -u | tr '\n' ' ')"
        kill $left 2>/dev/null || true
        for _ in $(seq 1 40); do
            left=$(device_processes)
            [ -z "$left" ] && break
            sleep 0.05
        done
        [ -n "$left" ] && kill -KILL $left 2>/dev/null || true
    fi
    if [ -n "$xvfb_pid" ]; then
        kill "$xvfb_pid" 2>/dev/null || true
        wait "$xvfb_pid" 2>/dev/null || true
    fi
}
trap cleanup EXIT
if [ -z "${DISPLAY:-}" ]; then
    command -v Xvfb >/dev/null || { echo "run: no DISPLAY and no Xvfb" >&2; exit 2; }
    start_xvfb || true
    [ -n "$xvfb_pid" ] || { echo "run: cannot start Xvfb" >&2; exit 2; }
    echo "run: Xvfb on $DISPLAY"
fi

# The client's local proxy: once it listens, where it is and how to use it, in one line. The
# socket table is looked at, so that the client sees no connection of ours.
proxy_port=8000
listening() { ss -Hltn "sport = :$proxy_port" 2>/dev/null | grep -q .; }
announce() {
    for _ in $(seq 1 1200); do
        if listening; then
            echo "Halvoran's proxy listens on 127.0.0.1:$proxy_port:" \
                "curl -x 127.0.0.1:$proxy_port http://example.com/"
            return
        fi
        sleep 0.05
    done
    echo "run: nothing listens on 127.0.0.1:$proxy_port after 60 s" >&2
}
announcer=""
if listening; then
    echo "run: another program already listens on port $proxy_port; the client's proxy" \
        "cannot" >&2
else
    announce &
    announcer=$!
fi

# Ctrl-C reaches the client and hostctl alike; the shell waits for hostctl, which returns once
# the client has ended.
trap ':' INT
status=0
"$hostctl" run '\Program Files\Halvoran\Halvoran PPC.exe' "$@" || status=$?
if [ -n "$announcer" ]; then
    kill "$announcer" 2>/dev/null || true
    wait "$announcer" 2>/dev/null || true
fi
echo "run: the client ended with $status"
exit $status
