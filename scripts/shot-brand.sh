#!/usr/bin/env bash
# Takes pictures of the brand indicator in the device's browser: starts the handheld client and
# the browser on a device of its own, on a virtual display of its own, in a network namespace of
# its own (the client's proxy listens on 127.0.0.1:8000), with a small page served locally.
# Usage: shot-brand.sh BUILD [OUTPUT-FOLDER]   (default docs/images; run as root for unshare)
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
source_dir=$(cd "$(dirname "$0")/.." && pwd)
out=$(mkdir -p "${2:-$source_dir/docs/images}" && cd "${2:-$source_dir/docs/images}" && pwd)

if [ "${SHOT_BRAND_INSIDE:-}" != 1 ]; then
    exec unshare -n env SHOT_BRAND_INSIDE=1 bash "$0" "$build" "$out"
fi
ip link set lo up

work=$(mktemp -d)
export HOST_DEVICE="$work/device"
hostctl="$build/bin/hostctl"
source "$source_dir/scripts/xvfb.sh"
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
    if [ -n "$xvfb_pid" ]; then
        kill "$xvfb_pid" 2>/dev/null || true
        wait "$xvfb_pid" 2>/dev/null || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT
start_xvfb || { echo "shot-brand: cannot start Xvfb" >&2; exit 2; }

"$hostctl" init >/dev/null
"$hostctl" install handheld
params='Software\Halvoran\Proxy\Parameters'
"$hostctl" reg set HKCU "$params" Trace dword 0xF2
"$hostctl" reg set HKCU "$params" EnableOptimization dword 0

mkdir -p "$work/www"
cat >"$work/www/index.html" <<'PAGE'
<html><head><title>Welcome</title></head><body>
<h1>Welcome</h1><p>This page came to the browser through the Halvoran client's proxy.</p>
</body></html>
PAGE
python3 -m http.server 8080 --bind 127.0.0.1 --directory "$work/www" >/dev/null 2>&1 &
pids+=($!)

"$hostctl" run '\Program Files\Halvoran\Halvoran PPC.exe' &
pids+=($!)
# The browser goes through the client once the client has pointed it at itself.
for _ in $(seq 1 200); do
    "$hostctl" reg get HKCU 'Software\Microsoft\windows\CurrentVersion\Internet Settings' \
        ProxyServer 2>/dev/null | grep -q 'localhost:8000' && break
    sleep 0.1
done
"$hostctl" run '\windows\iexplore.exe' http://127.0.0.1:8080/index.html &
pids+=($!)

# The indicator is in place once the client's trace log shows the window made, and the page
# once the browser has recorded it.
log="$HOST_DEVICE/fs/My Documents/HVLog.txt"
for _ in $(seq 1 200); do
    if [ -f "$log" ] && iconv -f UTF-16LE -t UTF-8 "$log" 2>/dev/null | grep -q 'MakeBrandWindow: Exit' &&
        grep -q '^pid=[0-9]* page ' "$HOST_DEVICE/run/hostbrowse.log" 2>/dev/null; then
        break
    fi
    sleep 0.1
done
sleep 0.5
"$hostctl" shot menu_worker "$out/brand-menubar-pocketpc.png"
"$hostctl" shot 'Internet Explorer' "$out/browser-pocketpc.png"
