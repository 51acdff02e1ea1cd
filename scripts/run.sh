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

xvfb_pid=""
cleanup() {
    if [ -n "$xvfb_pid" ]; then
        kill "$xvfb_pid" 2>/dev/null || true
        wait "$xvfb_pid" 2>/dev/null || true
    fi
}
trap cleanup EXIT
if [ -z "${DISPLAY:-}" ]; then
    command -v Xvfb >/dev/null || { echo "run: no DISPLAY and no Xvfb" >&2; exit 2; }
    for n in $(seq 90 189); do
        [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ] && continue
        Xvfb ":$n" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
        xvfb_pid=$!
        for _ in $(seq 1 100); do
            [ -e "/tmp/.X11-unix/X$n" ] && break
            kill -0 "$xvfb_pid" 2>/dev/null || break
            sleep 0.05
        done
        if [ -e "/tmp/.X11-unix/X$n" ]; then
            export DISPLAY=":$n"
            break
        fi
        kill "$xvfb_pid" 2>/dev/null || true
        wait "$xvfb_pid" 2>/dev/null || true
        xvfb_pid=""
    done
    [ -n "$xvfb_pid" ] || { echo "run: cannot start Xvfb" >&2; exit 2; }
    echo "run: Xvfb on $DISPLAY"
fi

# Ctrl-C reaches the client and hostctl alike; the shell waits for hostctl, which returns once
# the client has ended.
trap ':' INT
status=0
"$hostctl" run '\Program Files\Halvoran\Halvoran PPC.exe' "$@" || status=$?
echo "run: the client ended with $status"
exit $status
