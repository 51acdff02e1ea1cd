#!/usr/bin/env bash
# The test display that scripts/xvfb.sh starts: a program in a network namespace of its own (as
# the tests that make one run) reaches it through its socket file after another run's display,
# in another network namespace, has started and ended; and what a program leaves on it stays
# when that program, its last client, leaves. A server that resets when its last client leaves
# also closes the connections still waiting for their setup answer.
# Usage: test_display.sh SOURCE_DIR; exit 77 (skipped) without Xvfb, xprop or namespaces.
set -u
source_dir=$1
command -v xprop >/dev/null || { echo "no xprop: skipped"; exit 77; }
unshare -n true 2>/dev/null || { echo "cannot make a network namespace: skipped"; exit 77; }
source "$source_dir/scripts/xvfb.sh"
start_xvfb || { echo "no Xvfb: skipped"; exit 77; }
trap 'kill "$xvfb_pid"' EXIT

# Another run's display; its shell waits until the server has ended.
unshare -n bash -c 'source "$1/scripts/xvfb.sh" && start_xvfb || exit 1; kill "$xvfb_pid"; wait' \
    other "$source_dir" || { echo "the second display did not start"; exit 1; }

# Set through this namespace's socket, by the display's only client; read from a namespace of
# its own.
mark="kept by $$"
xprop -root -f _HOST_TEST_DISPLAY 8s -set _HOST_TEST_DISPLAY "$mark" || exit 1
# A server that has lost its socket file may take the connection and never answer it.
seen=$(timeout 10 unshare -n xprop -root _HOST_TEST_DISPLAY 2>&1)
[ $? -eq 124 ] && seen="no answer in 10 s"
if [[ $seen != *"\"$mark\""* ]]; then
    echo "a program in a network namespace of its own does not see the property on $DISPLAY: $seen"
    exit 1
fi
