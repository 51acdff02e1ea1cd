#!/usr/bin/env bash
# Prepares the default device and shows it. The handheld client is started here once it exists.
set -euo pipefail
build=${1:-build}
hostctl="$build/bin/hostctl"
"$hostctl" init
device=${HOST_DEVICE:-${XDG_STATE_HOME:-$HOME/.local/state}/halvoran/device}
echo "device: $device"
"$hostctl" reg dump
