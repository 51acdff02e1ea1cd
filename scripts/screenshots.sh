#!/usr/bin/env bash
# Saves a picture of the client's settings dialog in each build of the platform library into
# docs/images/: screenshots.sh [BUILD [OUT]]. For each build a device of its own is made with
# the built hostctl, the client is started on a virtual display, a second start opens the
# first one's dialog, and `hostctl shot` takes the dialog as the display shows it.
set -euo pipefail
source_dir=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$source_dir/build}" && pwd)
out=${2:-$source_dir/docs/images}
hostctl="$build/bin/hostctl"
client='\Program Files\Halvoran\Halvoran PPC.exe'
mkdir -p "$out"
out=$(cd "$out" && pwd)

source "$source_dir/scripts/xvfb.sh"
start_xvfb || { echo "screenshots: no Xvfb" >&2; exit 1; }
work=$(mktemp -d)
client_pid=""
cleanup() {
    [ -n "$client_pid" ] && kill -TERM "$client_pid" 2>/dev/null && wait "$client_pid" 2>/dev/null
    kill "$xvfb_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

# Retries a command for up to ten seconds.
retry() {
    for _ in $(seq 1 200); do
        "$@" >/dev/null 2>&1 && return 0
        sleep 0.05
    done
    "$@"
}

# shot LIBRARY PLATFORM WIDTH HEIGHT FILE: the Pocket PC's navigation bar, a window of its own
# above the full-screen dialog, is put above the dialog's picture.
shot() {
    local library=$1 platform=$2 width=$3 height=$4 file=$5
    export HOST_DEVICE="$work/$library"
    "$hostctl" init >/dev/null
    sed -i -e "s/^Platform=.*/Platform=$platform/" -e "s/^PlatformType=.*/PlatformType=$platform/" \
        -e "s/^ScreenWidth=.*/ScreenWidth=$width/" -e "s/^ScreenHeight=.*/ScreenHeight=$height/" \
        "$HOST_DEVICE/profile.ini"
    "$hostctl" install handheld >/dev/null
    "$hostctl" reg set HKCU 'Software\Halvoran\Platform' PlatformName sz "$library.dll"
    # The client's error boxes, if any, are answered at once.
    printf 'OK\n%.0s' $(seq 1 20) >"$work/$library.answers"
    export HOST_ANSWERS="$work/$library.answers"

    "$hostctl" run "$client" &
    client_pid=$!
    # Once the client's window is up, a second start finds it, asks it for its dialog and ends.
    retry "$hostctl" shot Halvoran "$work/probe.png"
    "$hostctl" run "$client"
    retry "$hostctl" shot '#32770' "$work/probe.png"
    sleep 0.5  # let the controls finish painting
    if [ "$platform" = PocketPC ]; then
        "$hostctl" shot HostNavBar "$work/bar.png"
        "$hostctl" shot '#32770' "$work/dialog.png"
        python3 "$source_dir/scripts/stack_png.py" "$out/$file" "$work/bar.png" "$work/dialog.png"
    else
        "$hostctl" shot '#32770' "$out/$file"
    fi
    kill -TERM "$client_pid"
    wait "$client_pid" || true
    client_pid=""
}

shot PocketPlat PocketPC 240 320 settings-pocketplat.png
shot HPCFull HPC2000 640 480 settings-hpcfull.png
shot HPCHalf HPC2000 640 240 settings-hpchalf.png
