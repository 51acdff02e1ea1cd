#!/usr/bin/env bash
# The test display (scripts/xvfb.sh) keeps its state when its last client leaves. A server that
# resets then also closes every connection still waiting for its setup answer, and a program
# starting at that moment, beside a test whose last program has just ended, finds no display.
# Usage: display_no_reset.sh SOURCE_DIR; exit 77 (skipped) without Xvfb or xprop.
set -u
source_dir=$1
command -v xprop >/dev/null || { echo "no xprop: skipped"; exit 77; }
source "$source_dir/scripts/xvfb.sh"
start_xvfb || { echo "no Xvfb: skipped"; exit 77; }
trap 'kill "$xvfb_pid"; wait "$xvfb_pid" 2>/dev/null' EXIT

# Each xprop is the server's only client: when the first leaves, a server that resets drops the
# property, or closes the second one's connection if it came first.
xprop -root -f _HOST_NO_RESET 8s -set _HOST_NO_RESET kept || exit 1
seen=$(xprop -root _HOST_NO_RESET 2>&1)
if [[ $seen != *'"kept"'* ]]; then
    echo "the display lost a root window property when its last client left: $seen"
    exit 1
fi
