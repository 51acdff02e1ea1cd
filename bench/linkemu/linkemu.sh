#!/usr/bin/env bash
# Sets up and tears down an emulated link between two network namespaces of our own.
#
#   linkemu.sh up NAME [linkemu options: --both SPEC --ab SPEC --ba SPEC --seed N]
#   linkemu.sh down NAME
#
# "up" makes the namespaces NAME-c (the client side, 10.99.0.1) and NAME-s (the server side,
# 10.99.0.2), each with loopback up and IPv6 off (so that nothing but the traffic under test
# crosses the link), and starts linkemu between them: "ab" is the client to server direction.
# The emulator's files are in /run/linkemu/NAME: pid, counters (see LinkModel.h), log (its
# totals, written when it ends). "down" ends that emulator and removes both namespaces.
# The emulator is build-release/bin/linkemu unless LINKEMU_BIN names another.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
bin=${LINKEMU_BIN:-$here/../../build-release/bin/linkemu}

usage() {
    echo "usage: linkemu.sh up NAME [linkemu options] | linkemu.sh down NAME" >&2
    exit 2
}

[[ $# -ge 2 ]] || usage
command=$1 name=$2
shift 2
[[ $name =~ ^[A-Za-z0-9_.-]{1,12}$ ]] || { echo "linkemu.sh: bad name '$name'" >&2; exit 2; }
state=/run/linkemu/$name

down() {
    if [[ -f $state/pid ]]; then
        local pid
        pid=$(cat "$state/pid")
        if kill -TERM "$pid" 2>/dev/null; then
            for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.05; done
        fi
        rm -f "$state/pid"
    fi
    ip netns del "$name-c" 2>/dev/null || true
    ip netns del "$name-s" 2>/dev/null || true
}

case $command in
up)
    [[ -x $bin ]] || { echo "linkemu.sh: no emulator at $bin (build the linkemu target)" >&2; exit 2; }
    down
    mkdir -p "$state"
    rm -f "$state/ready" "$state/counters" "$state/log"
    for side in c s; do
        ip netns add "$name-$side"
        ip -n "$name-$side" link set lo up
        ip netns exec "$name-$side" sysctl -qw net.ipv6.conf.all.disable_ipv6=1 \
            net.ipv6.conf.default.disable_ipv6=1
    done
    # At a real-time priority where the system allows it: a link's delays and rates must not
    # stretch when the machine is busy with the programs it measures.
    prio=()
    chrt -f 10 true 2>/dev/null && prio=(chrt -f 10)
    "${prio[@]}" "$bin" --netns-a "/run/netns/$name-c" --netns-b "/run/netns/$name-s" \
        --counters "$state/counters" --ready "$state/ready" "$@" >"$state/log" 2>&1 &
    echo $! >"$state/pid"
    for _ in $(seq 200); do
        [[ -s $state/ready ]] && break
        kill -0 "$(cat "$state/pid")" 2>/dev/null || { cat "$state/log" >&2; down; exit 1; }
        sleep 0.02
    done
    [[ -s $state/ready ]] || { echo "linkemu.sh: emulator did not start" >&2; down; exit 1; }
    ip -n "$name-c" addr add 10.99.0.1 peer 10.99.0.2 dev linkemu0
    ip -n "$name-s" addr add 10.99.0.2 peer 10.99.0.1 dev linkemu0
    ip -n "$name-c" link set linkemu0 up
    ip -n "$name-s" link set linkemu0 up
    ;;
down)
    down
    [[ -f $state/log ]] && cat "$state/log" >&2
    rm -rf "$state"
    ;;
*)
    usage
    ;;
esac
