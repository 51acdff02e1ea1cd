#!/usr/bin/env bash
# Prepares the default device, installs the handheld client into it and runs the client in the
# foreground until Ctrl-C, which the client takes as a request to end in its own order.
# Usage: run.sh BUILD [CLIENT-ARGUMENTS...]
set -euo pipefail
build=${1:-build}
shift || true
hostctl="$build/bin/hostctl"
"$hostctl" init
"$hostctl" install handheld

source "$(dirname "$0")/xvfb.sh"
cleanup() {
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
