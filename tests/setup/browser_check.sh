#!/bin/sh
# Run inside a network namespace of its own (unshare -rn): an origin on 127.0.0.1:9000 serving
# DIR, the logging proxy on 127.0.0.1:8000 (its request lines in DIR/proxy.log), and firefox-esr
# headless on the profile PROFILE opening http://127.0.0.1:9000/page.html. The origin's request
# lines go to DIR/origin.log.
#   browser_check.sh PEERS DIR PROFILE
set -e
peers=$1 dir=$2 profile=$3
ip link set lo up
cd "$dir"
python3 -u -m http.server 9000 --bind 127.0.0.1 > /dev/null 2> origin.log &
origin=$!
python3 -u "$peers/logging_proxy.py" 127.0.0.1 8000 "$dir/proxy.log" > proxy.ready &
proxy=$!
for i in $(seq 1 200); do
    python3 -c "import socket; socket.create_connection(('127.0.0.1', 9000), 1); \
socket.create_connection(('127.0.0.1', 8000), 1)" 2>/dev/null && break
    sleep 0.05
done
HOME="$dir/home" timeout 90 firefox-esr --headless --no-remote --profile "$profile" \
    --screenshot "$dir/shot.png" http://127.0.0.1:9000/page.html > "$dir/firefox.out" 2>&1 || true
kill $origin $proxy 2>/dev/null || true
wait 2>/dev/null || true
