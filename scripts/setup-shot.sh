#!/usr/bin/env bash
# Takes the README's pictures of the handheld's installation: a Pocket PC device of its own, the
# build's Halvoran_PPC.CAB installed with `hostctl cab install` (on an Xvfb of its own when there
# is no DISPLAY), and pictures of the licence agreement and of "Setup Complete"; then, on a device
# whose Windows CE is too old, of the "Install Cancelled" box and, the licence declined, of the
# "Warning" box; last, on a desktop device, of the desktop install program's "Error" box for a
# source folder without its icon. The Pocket PC's navigation bar, a window of its own, is put
# above the full-screen licence. Buttons are pressed with the display's own mouse (xdotool).
# Usage: setup-shot.sh BUILD [DIR]   (default docs/images/: setup-licence.png,
#                 setup-complete.png, setup-cancelled.png, setup-declined.png, hvsetup-error.png)
set -euo pipefail
source_dir=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$source_dir/build}" && pwd)
out=${2:-"$source_dir/docs/images"}
hostctl="$build/bin/hostctl"
cabinet="$build/share/cab/Halvoran_PPC.CAB"
mkdir -p "$out"
out=$(cd "$out" && pwd)

# A sanitised build reports the font library's allocations as leaks at every exit.
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$source_dir/tests/lsan.supp}
work=$(mktemp -d)
HOST_DEVICE="$work/device"
export HOST_DEVICE
source "$source_dir/scripts/xvfb.sh"
installer=""
cleanup() {
    if [ -n "$installer" ]; then
        kill -TERM "$installer" 2>/dev/null || true
        wait "$installer" 2>/dev/null || true
    fi
    # The client the installation started.
    if [ -d "$HOST_DEVICE" ]; then
        "$hostctl" cab uninstall "Halvoran for Pocket PC" >/dev/null 2>&1 || true
    fi
    if [ -n "$xvfb_pid" ]; then
        kill "$xvfb_pid" 2>/dev/null || true
        wait "$xvfb_pid" 2>/dev/null || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT
if [ -z "${DISPLAY:-}" ]; then
    start_xvfb || { echo "setup-shot: no DISPLAY and no Xvfb" >&2; exit 2; }
fi

# Waits up to twenty seconds until the command succeeds.
until_ok() {
    for _ in $(seq 1 400); do
        "$@" >/dev/null 2>&1 && return 0
        sleep 0.05
    done
    echo "setup-shot: gave up waiting for: $*" >&2
    exit 1
}
source "$source_dir/scripts/setup-dialogs.sh"
# The dialog as FILE, with the navigation bar above it when one shows.
shot_dialog() {
    sleep 0.5 # the controls finish painting
    if "$hostctl" shot HostNavBar "$work/bar.png" 2>/dev/null; then
        "$hostctl" shot '#32770' "$work/dialog.png"
        python3 "$source_dir/scripts/stack_png.py" "$out/$1" "$work/bar.png" "$work/dialog.png"
    else
        "$hostctl" shot '#32770' "$out/$1"
    fi
}
# A message box captioned CAPTION, as FILE, then its default button pressed.
shot_box() {
    until_ok "$hostctl" shot "$1" "$work/probe.png"
    sleep 0.5
    "$hostctl" shot "$1" "$out/$2"
    local window
    window=$(xdotool search --name "^$1\$" | head -1)
    xdotool windowfocus --sync "$window" key Return
}

"$hostctl" init >/dev/null
"$hostctl" install pocketpc >/dev/null
"$hostctl" cab install "$cabinet" >"$work/install.out" 2>&1 &
installer=$!
until_ok shows 103 'Accept && Install'
shot_dialog setup-licence.png
click 'Install Halvoran' 103
until_ok shows 1 'Finish'
shot_dialog setup-complete.png
click 'Setup Complete' 1
if ! wait "$installer"; then
    echo "setup-shot: the installation failed:" >&2
    cat "$work/install.out" >&2
    exit 1
fi
installer=""

# A device on Windows CE 2: the box comes before the licence; declined, the licence says so.
"$hostctl" cab uninstall "Halvoran for Pocket PC" >/dev/null
sed -i 's/^OSMajor=.*/OSMajor=2/' "$HOST_DEVICE/profile.ini"
"$hostctl" cab install "$cabinet" >"$work/install.out" 2>&1 &
installer=$!
shot_box 'Install Cancelled' setup-cancelled.png
until_ok shows 104 'Cancel'
click 'Install Halvoran' 104
shot_box Warning setup-declined.png
wait "$installer" || true
installer=""

# The desktop install program over a source folder without "cmain.ico".
HOST_DEVICE="$work/desktop"
"$hostctl" init --profile desktop >/dev/null
source_folder=$("$hostctl" path 'C:\Setup')
mkdir -p "$source_folder/Halvoran"
cp "$cabinet" "$source_folder/Halvoran/"
printf '[CEAppManager]\r\nComponent=Halvoran\r\n[Halvoran]\r\nCabFiles=Halvoran_PPC.CAB\r\n' \
    >"$source_folder/Halvoran/Halvoran.ini"
cp "$build/bin/hvsetup" "$source_folder/hvsetup.exe"
"$hostctl" run 'C:\Setup\hvsetup.exe' >/dev/null 2>&1 &
installer=$!
shot_box Error hvsetup-error.png
wait "$installer" || true
installer=""
